// The upload against the simulated tester over a pseudo-terminal, on a manual clock that drives
// both the send thread and the upload's timers: the whole upload checked byte for byte against a
// record file made once from the simulator's stored records, an existing file's foreign lines
// kept, a dropped record ending in the time-out, a write failure stopping the upload, and a new
// file chosen while waiting.
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#include "link/link_manager.h"
#include "link/link_threads.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "records/record_upload.h"
#include "support/golden_records.h"
#include "support/manual_clock.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

using test::GoldenRecords;
using test::GoldenSection;
using test::GoldenSections;
using test::SameBytes;

class UploadEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_EQ(GoldenSection(50).size() > 1024, true) << "golden file missing";
        SetLinkClock(&m_clock);
    }

    void TearDown() override {
        m_link.Disconnect();
        m_link.SetDataWindow(0);
        m_window.reset();
        m_link.StopAllThreads(5s);
        m_link.ClearSendQueue();
        SetLinkClock(nullptr);
    }

    // Connects to the tester and waits until its answer to the keep-alive line marks it ready;
    // then opens the upload as its window does.
    bool Connect(const test::CSimProcess& sim) {
        if (!sim.Ok() || !StartLinkThreads() || !OpenLinkPort(sim.Device())) {
            return false;
        }
        const std::string line = KeepAliveLine();
        m_link.QueueSend(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
        for (int step = 0; step < 10 && !m_link.IsReady(); ++step) {
            Step();
            m_ui.RunUntil([&] { return m_link.IsReady() != 0; }, 500ms);
        }
        m_window.emplace();
        m_window->SetOnEvent([this](const test::CWindowProbe::Received& event) {
            if (event.kind != test::CWindowProbe::Kind::State) {
                m_upload.OnFrame(event.frame.empty() ? nullptr : event.frame.data(), event.frame.size());
            }
        });
        m_upload.Open(m_window->Handle());
        return m_link.IsReady() != 0;
    }

    // One cycle of the send thread, after the upload's timers have been polled as its window's
    // timer would: 500 ms of the manual clock once the thread sleeps on it, then, if a block was
    // waiting, until it has been handed to the port. True when a block went out.
    bool Step() {
        m_upload.Poll();
        const size_t queued = m_link.SendQueueCount();
        const int written = m_upload.RecordsWritten();
        m_clock.WaitForSleepers(1, 1s);
        m_clock.Advance(500ms);
        if (queued > 0) {
            // A record may come back (and queue the next request) before the queue is seen shorter.
            m_ui.RunUntil([&] { return m_link.SendQueueCount() < queued || m_upload.RecordsWritten() != written; }, 5s);
        }
        return queued > 0;
    }

    // Steps until the upload has finished; after a request has gone out it waits (in real time,
    // the manual clock standing still) for the record it brings, unless the tester never answers
    // that record. So a slow machine cannot make timer 1 ask twice.
    void RunUpload(int unanswered = 0) {
        for (int step = 0; step < 400 && !m_upload.Finished(); ++step) {
            const int expected = m_upload.ExpectedRecord();
            const int written = m_upload.RecordsWritten();
            if (Step() && expected != unanswered) {
                m_ui.RunUntil([&] { return m_upload.RecordsWritten() != written || m_upload.Finished(); }, 20s);
            } else {
                m_ui.RunFor(1ms);
            }
        }
    }

    test::CTempFolder m_folder;
    test::CManualClock m_clock;  // outlives TearDown, where the send thread sleeping on it ends
    CPlainUiLoop m_ui;
    CLinkManager& m_link = *CLinkManager::Instance();
    CRecordUpload m_upload{m_clock};
    std::optional<test::CWindowProbe> m_window;
};

TEST_F(UploadEndToEndTest, FullUploadGivesTheExpectedFileByteForByte) {
    test::CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    const std::string path = m_folder.File("DSL2010-1-27_9-5-3.dsl");
    m_upload.ClearFile();
    m_upload.SetFile(path);
    ASSERT_TRUE(m_upload.Read());
    RunUpload();
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Done);
    EXPECT_EQ(m_upload.StatusText(), "Upload record succeeded ");
    EXPECT_EQ(m_upload.RequestsQueued(), 50);
    EXPECT_TRUE(SameBytes(test::CTempFolder::Read(path), GoldenRecords()));
}

TEST_F(UploadEndToEndTest, UploadIntoAnExistingFileKeepsItsForeignLines) {
    test::CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    const std::string path = m_folder.File("old.dsl");
    const std::string head = "; site notes\r\n[Customer]\r\nname=Line 4711\r\n\r\n[Rec 2]\r\n";
    const std::string tail = "\r\n[rec 51]\nx=1";
    test::CTempFolder::Write(path, head + "Status = stale\r\nnote=re-test\r\n" + tail);

    // Record 2 keeps its place: status replaced on its line, the other keys after the last line
    // of the section; the other records follow at the end, after a line end for the last line.
    const std::string rec2 = GoldenSection(2);
    const size_t statusEnd = rec2.find("\r\n", 9);
    const std::string status = rec2.substr(9 + 7, statusEnd - 9 - 7);  // after "[Rec 2]\r\nstatus="
    const std::string expected = head + "Status =" + status + "\r\nnote=re-test\r\n" + rec2.substr(statusEnd + 2) +
                                 tail + "\r\n" + GoldenSection(1) + GoldenSections(3, 50);

    m_upload.SetFile(path);
    ASSERT_TRUE(m_upload.Read());
    RunUpload();
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Done);
    EXPECT_TRUE(SameBytes(test::CTempFolder::Read(path), expected));
}

TEST_F(UploadEndToEndTest, DroppedRecordEndsByTheTimeOutWithTheRecordsSoFarKept) {
    test::CSimProcess sim({"--seed", "1", "--never-answer-record", "5"});
    ASSERT_TRUE(Connect(sim));
    const std::string path = m_folder.File("part.dsl");
    m_upload.SetFile(path);
    const auto start = m_clock.Now();
    ASSERT_TRUE(m_upload.Read());
    RunUpload(5);
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::TimedOut);
    EXPECT_EQ(m_upload.StatusText(), "Upload record failed ");
    EXPECT_GE(m_clock.Now() - start, CRecordUpload::kUploadTimeout);
    EXPECT_EQ(m_upload.RequestsQueued(), 5);  // record 5 is asked for once, without retry
    EXPECT_TRUE(SameBytes(test::CTempFolder::Read(path), GoldenSections(1, 4)));
}

// A file-size limit stands in for a full disk: record 4 no longer fits.
TEST_F(UploadEndToEndTest, WriteFailureStopsTheUploadAndKeepsTheRecordsBefore) {
    test::CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    const std::string path = m_folder.File("full.dsl");
    const std::string fits = GoldenSections(1, 3);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = fits.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    m_upload.SetFile(path);
    ASSERT_TRUE(m_upload.Read());
    RunUpload();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Failed);
    EXPECT_EQ(m_upload.StatusText(), "Upload record failed ");
    EXPECT_EQ(m_upload.WriteError().Describe(), path + ": File too large");
    EXPECT_EQ(m_upload.RequestsQueued(), 4);  // nothing asked for after the failed record
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    EXPECT_TRUE(SameBytes(test::CTempFolder::Read(path), fits));
}

TEST_F(UploadEndToEndTest, NewFileChosenWhileWaitingGetsTheUploadFromRecordOne) {
    test::CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    const std::string first = m_folder.File("first.dsl");
    const std::string second = m_folder.File("second.dsl");
    m_upload.SetFile(first);
    ASSERT_TRUE(m_upload.Read());
    for (int step = 0; step < 6; ++step) {
        Step();
    }
    m_upload.Poll();  // timer 1 queues the request for record 1; it goes out with the next step
    ASSERT_EQ(m_upload.RequestsQueued(), 1);
    ASSERT_EQ(m_upload.GetState(), CRecordUpload::Waiting);
    m_upload.ClearFile();
    m_upload.SetFile(second);
    RunUpload();
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Done);
    EXPECT_EQ(access(first.c_str(), F_OK), -1);
    EXPECT_TRUE(SameBytes(test::CTempFolder::Read(second), GoldenRecords()));
}

}  // namespace
}  // namespace xdsl
