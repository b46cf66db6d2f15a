// The upload logic on its own: the state table, timer 1 and timer 2 on a manual clock, the frame
// rules, the records written as they arrive, and the frames that must be ignored.
#include "records/record_upload.h"

#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

#include "link/frame.h"
#include "link/link_manager.h"
#include "records/record_reader.h"
#include "support/link_state_seam.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A record frame whose status field names it, so that the file shows which frame went where.
Bytes RecordFrame(const std::string& status, size_t length = kRecordFrameLength) {
    // The status must fit behind offset 6, and std::min keeps the blank fill inside a frame
    // shorter than 180 bytes. 0x3E goes in the last byte at whatever length is asked for, so a
    // 440-byte frame ends like a whole one and is wrong just in its length.
    Bytes frame(length, 0);
    frame[0] = 0x7E;
    frame[1] = 0x10;
    frame[2] = 0x02;
    std::fill(frame.begin() + 6, frame.begin() + std::min<size_t>(180, length), ' ');
    std::copy(status.begin(), status.end(), frame.begin() + 6);
    frame[length - 1] = 0x3E;
    return frame;
}

Bytes RequestFor(int record) {
    auto request = BuildRecordRequest(static_cast<uint8_t>(record));
    return Bytes(request.begin(), request.end());
}

class RecordUploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        test::SetLinkReady(1);
        m_upload.Open(0);
    }
    // The link manager is one instance shared by the tests, so a ready link or a queued request
    // left behind would upset the next test's counts.
    void TearDown() override {
        test::SetLinkReady(0);
        m_link.ClearSendQueue();
    }

    void Frame(const Bytes& frame) { m_upload.OnFrame(frame.data(), frame.size()); }
    // Polls once after the whole step, so a long step acts as one late poll and not as many timely
    // ones.
    void Advance(std::chrono::milliseconds step) {
        m_clock.Advance(step);
        m_upload.Poll();
    }
    // Reads the file afresh, so it shows what was stored and not what the upload holds in memory;
    // a record that is not there gives "-".
    std::string StatusOf(int record) { return CRecordReader(m_path, record).PhysicalPageTexts()[0]; }
    Bytes Request() const { return Bytes(m_upload.Request().begin(), m_upload.Request().end()); }

    // Members are built in this order: m_path needs m_folder, and m_upload needs m_clock, which
    // must also outlive it.
    test::CTempFolder m_folder;
    std::string m_path = m_folder.File("up.dsl");
    test::CManualClock m_clock;
    CLinkManager& m_link = *CLinkManager::Instance();
    CRecordUpload m_upload{m_clock};
};

struct Shown {
    CRecordUpload::State state;
    bool read, path, close;
    std::string status;
    int progress;
};

// The step goes into each message because a failure is reported at these lines and not at the
// caller's.
void ExpectShown(const CRecordUpload& upload, const Shown& shown, const char* step) {
    EXPECT_EQ(upload.GetState(), shown.state) << step;
    EXPECT_EQ(upload.ReadEnabled(), shown.read) << step;
    EXPECT_EQ(upload.PathEnabled(), shown.path) << step;
    EXPECT_EQ(upload.CloseEnabled(), shown.close) << step;
    EXPECT_EQ(upload.StatusText(), shown.status) << step;
    EXPECT_EQ(upload.Progress(), shown.progress) << step;
}

TEST_F(RecordUploadTest, StatesOfAWholeUploadAndASecondOne) {
    ExpectShown(m_upload, {CRecordUpload::NoFile, false, true, true, "", 0}, "opened");
    m_upload.ClearFile();
    m_upload.SetFile(m_path);
    ExpectShown(m_upload, {CRecordUpload::FileChosen, true, true, true, "", 0}, "file chosen");
    ASSERT_TRUE(m_upload.Read());
    // While waiting, read and path stay enabled, so the file can still be changed; the first
    // record locks both.
    ExpectShown(m_upload, {CRecordUpload::Waiting, true, true, false, "", 0}, "read");
    Frame(RecordFrame("first"));
    ExpectShown(m_upload, {CRecordUpload::Receiving, false, false, false, "Wait...", 1}, "record 1");
    for (int record = 2; record < kRecordCount; ++record) {
        Frame(RecordFrame("r" + std::to_string(record)));
    }
    ExpectShown(m_upload, {CRecordUpload::Receiving, false, false, false, "Wait...", 49}, "record 49");
    Frame(RecordFrame("last"));
    // Progress returns to 0 at the end, while RecordsWritten() keeps the 50. The file is let go,
    // so Read() refuses until a new one is set.
    ExpectShown(m_upload, {CRecordUpload::Done, false, true, true, "Upload record succeeded ", 0}, "record 50");
    EXPECT_FALSE(m_upload.TimeoutRunning());
    EXPECT_EQ(m_upload.File(), "");
    EXPECT_EQ(m_upload.RecordsWritten(), 50);
    EXPECT_EQ(StatusOf(1), "first");
    EXPECT_EQ(StatusOf(50), "last");

    // A second upload in the same dialog needs a new file and starts from record 1.
    EXPECT_FALSE(m_upload.Read());
    const std::string second = m_folder.File("second.dsl");
    m_upload.ClearFile();
    m_upload.SetFile(second);
    ExpectShown(m_upload, {CRecordUpload::FileChosen, true, true, true, "Upload record succeeded ", 0}, "new file");
    EXPECT_EQ(Request(), RequestFor(1));
    ASSERT_TRUE(m_upload.Read());
    Frame(RecordFrame("again"));
    EXPECT_EQ(CRecordReader(second, 1).PhysicalPageTexts()[0], "again");
}

TEST_F(RecordUploadTest, ReadWithoutAFileDoesNothing) {
    EXPECT_FALSE(m_upload.Read());
    m_upload.SetFile(m_path);
    m_upload.ClearFile();  // "path.." pressed again and its dialog cancelled
    EXPECT_FALSE(m_upload.Read());
    // One full retry period: a timer started by a refused Read() would queue a request here.
    Advance(3000ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 0);
    EXPECT_FALSE(m_upload.RetryRunning());
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::NoFile);
}

TEST_F(RecordUploadTest, RequestRetriedEveryThreeSecondsOnlyWhileReady) {
    m_upload.SetFile(m_path);
    EXPECT_EQ(m_upload.NextDue(), std::chrono::milliseconds::max());
    ASSERT_TRUE(m_upload.Read());
    // Read() sends nothing itself; the first request goes out when timer 1 falls due 3 s later.
    EXPECT_EQ(m_upload.NextDue(), m_clock.Now() + 3000ms);
    Advance(2999ms);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    Advance(1ms);
    EXPECT_EQ(m_link.SendQueueCount(), 1u);
    // The fourth byte is the record number. The request for record 2 has 0x02 there and 0xEA in
    // place of 0xEB.
    EXPECT_EQ(Request(), (Bytes{0x7E, 0x10, 0x02, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEB, 0x0D, 0x3E}));
    test::SetLinkReady(0);
    // The period passes without a request but timer 1 keeps running, so the next period sends
    // again once the link is ready.
    Advance(3000ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 1);
    test::SetLinkReady(1);
    Advance(3000ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 2);
    // A poll that comes late sends one request, not one per missed period.
    Advance(9000ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 3);
}

TEST_F(RecordUploadTest, AnyMessageBeforeTheFirstRecordStopsRetriesAndTheUploadTimesOut) {
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    Advance(3000ms);
    ASSERT_EQ(m_upload.RequestsQueued(), 1);
    m_upload.OnFrame(nullptr, 0);  // a notification without a frame
    EXPECT_FALSE(m_upload.RetryRunning());
    // 180 s counted from Read(), less the 3 s gone: timer 2 is the one still running.
    EXPECT_EQ(m_upload.NextDue(), m_clock.Now() + 177000ms);
    Advance(30000ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 1);
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Waiting);
    // 3000 + 30000 + 146999 is 179999 ms, one short of the time-out, which the next step reaches
    // exactly.
    Advance(180000ms - 33001ms);
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Waiting);
    Advance(1ms);
    ExpectShown(m_upload, {CRecordUpload::TimedOut, false, true, true, "Upload record failed ", 0}, "timer 2");
    EXPECT_FALSE(m_upload.TimeoutRunning());
    // The file comes into being with the first stored record, so an upload without records leaves
    // none.
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);
}

TEST_F(RecordUploadTest, FrameOf440BytesIsIgnoredAnd441Accepted) {
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    Frame(RecordFrame("short", 440));
    EXPECT_EQ(m_upload.ExpectedRecord(), 1);
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    Frame(RecordFrame("whole", 441));
    EXPECT_EQ(m_upload.ExpectedRecord(), 2);
    EXPECT_EQ(StatusOf(1), "whole");
    // The next request goes out once, at the arrival.
    EXPECT_EQ(m_link.SendQueueCount(), 1u);
    EXPECT_EQ(Request(), (Bytes{0x7E, 0x10, 0x02, 0x02, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E}));
    // Three retry periods add nothing: after the first record timer 1 is off, and further requests
    // follow from arrivals.
    Advance(9000ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 1);
}

TEST_F(RecordUploadTest, NextRequestOnlyIfReadyWhenTheRecordArrives) {
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    test::SetLinkReady(0);
    // The record is stored though the link is not ready, but the request for record 2 is skipped
    // and not made up later. Timer 1 is off by then, so timer 2 ends the upload.
    Frame(RecordFrame("one"));
    EXPECT_EQ(m_upload.ExpectedRecord(), 2);
    test::SetLinkReady(1);
    Advance(179999ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 0);
    Advance(1ms);
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::TimedOut);
    EXPECT_EQ(StatusOf(1), "one");
}

TEST_F(RecordUploadTest, RecordFramesWhenNoneIsExpectedAreIgnored) {
    // Before "read", and while waiting with the file let go by a cancelled save dialog.
    m_upload.SetFile(m_path);
    Frame(RecordFrame("early"));
    ASSERT_TRUE(m_upload.Read());
    m_upload.ClearFile();
    Frame(RecordFrame("nofile"));
    EXPECT_EQ(m_upload.ExpectedRecord(), 1);
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);

    // After record 50: no "Rec 51", and the counter never wraps.
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    for (int record = 1; record <= kRecordCount; ++record) {
        Frame(RecordFrame("r" + std::to_string(record)));
    }
    const std::string written = test::CTempFolder::Read(m_path);
    // More than 255 frames, enough to carry an 8-bit record number past its end if late frames
    // still counted.
    for (int extra = 0; extra < 300; ++extra) {
        Frame(RecordFrame("late"));
    }
    EXPECT_EQ(m_upload.ExpectedRecord(), 51);
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Done);
    EXPECT_EQ(test::CTempFolder::Read(m_path), written);
    EXPECT_EQ(written.find("[Rec 51]"), std::string::npos);
}

TEST_F(RecordUploadTest, NewFileWhileWaitingStartsAgainFromRecordOne) {
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    Advance(3000ms);
    const std::string other = m_folder.File("other.dsl");
    m_upload.ClearFile();
    m_upload.SetFile(other);
    // No second Read() is needed: setting the new file keeps the wait going, and the first file is
    // not created.
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Waiting);
    EXPECT_TRUE(m_upload.RetryRunning());
    EXPECT_EQ(Request(), RequestFor(1));
    Frame(RecordFrame("into-other"));
    EXPECT_EQ(CRecordReader(other, 1).PhysicalPageTexts()[0], "into-other");
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);
}

// A record that came while the save dialog had let the file go stopped timer 1; the new file
// sets it going again, so record 1 is asked for once more instead of waiting for the time-out.
TEST_F(RecordUploadTest, NewFileAfterAFrameStoppedTheRetriesAsksForRecordOneAgain) {
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    Advance(3000ms);
    m_upload.ClearFile();
    Frame(RecordFrame("unstored"));
    ASSERT_FALSE(m_upload.RetryRunning());
    const std::string other = m_folder.File("other.dsl");
    m_upload.SetFile(other);
    EXPECT_TRUE(m_upload.RetryRunning());
    // The restarted timer runs a full 3 s from SetFile(), and the count of 1 is the request sent
    // before the change.
    Advance(2999ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 1);
    Advance(1ms);
    EXPECT_EQ(m_upload.RequestsQueued(), 2);
    EXPECT_EQ(Request(), RequestFor(1));
    Frame(RecordFrame("stored"));
    EXPECT_EQ(CRecordReader(other, 1).PhysicalPageTexts()[0], "stored");
}

TEST_F(RecordUploadTest, WriteFailureStopsTheUploadAndNamesTheFile) {
    // The folder "missing" does not exist, so the record cannot be written. The expected record
    // then stays at 1 and no request for record 2 goes out.
    const std::string path = m_folder.File("missing/up.dsl");
    m_upload.SetFile(path);
    ASSERT_TRUE(m_upload.Read());
    Frame(RecordFrame("lost"));
    ExpectShown(m_upload, {CRecordUpload::Failed, false, true, true, "Upload record failed ", 0}, "failed");
    EXPECT_EQ(m_upload.WriteError().Describe(), path + ": No such file or directory");
    EXPECT_EQ(m_upload.FailureReason(), "Record 1 could not be written to " + path + ": No such file or directory");
    EXPECT_FALSE(m_upload.RetryRunning());
    EXPECT_FALSE(m_upload.TimeoutRunning());
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    EXPECT_EQ(m_upload.ExpectedRecord(), 1);
    Frame(RecordFrame("after"));
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Failed);

    // A file that cannot be loaded fails the same way.
    m_upload.SetFile(m_folder.Path());
    ASSERT_TRUE(m_upload.Read());
    Frame(RecordFrame("folder"));
    EXPECT_EQ(m_upload.WriteError().error, EISDIR);
}

TEST_F(RecordUploadTest, TimerTwoCoversTheWholeUpload) {
    m_upload.SetFile(m_path);
    ASSERT_TRUE(m_upload.Read());
    for (int record = 1; record <= 10; ++record) {
        // Ten steps of 17 s and one of 10 s make 180 s from Read(). A timer restarted by each
        // record would still be running at the end.
        Advance(17000ms);
        Frame(RecordFrame("r" + std::to_string(record)));
    }
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::Receiving);
    Advance(10000ms);
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::TimedOut);
    EXPECT_EQ(m_upload.FailureReason(),
              "Record 11 did not come from the tester within 180 s\nRecords 1 to 10 are kept in the file.");
    EXPECT_EQ(StatusOf(10), "r10");
    EXPECT_EQ(StatusOf(11), "-");
}

// A lost tester ends a running upload at once; the text names what the file holds. A loss
// before "read" or after the upload has ended changes nothing.
TEST_F(RecordUploadTest, LostTesterEndsARunningUploadAndTheTextsNameWhatTheFileHolds) {
    m_upload.OnLinkLost();
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::NoFile);

    // The wording follows the count: 0 says that nothing was written, 1 names the single record
    // and 9 gives a range. A time-out names the record still awaited, 10 after nine, while a loss
    // names the last one stored.
    const struct {
        int records;
        bool lost;  // else timed out
        std::string text;
    } cases[] = {
        {0, true, "The tester was lost before the first record. Nothing was written."},
        {1, true, "The tester was lost after record 1. Record 1 is kept in " + m_path + "."},
        {9, true, "The tester was lost after record 9. Records 1 to 9 are kept in " + m_path + "."},
        {0, false, "No answer from the tester for record 1 within 180 s. Nothing was written."},
        {9, false, "No answer from the tester for record 10 within 180 s. Records 1 to 9 are kept in " + m_path + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share one upload and one path, so the file is removed first, and setting it
        // anew starts the count again from record 1.
        unlink(m_path.c_str());
        m_upload.ClearFile();
        m_upload.SetFile(m_path);
        ASSERT_TRUE(m_upload.Read());
        for (int record = 1; record <= c.records; ++record) {
            Frame(RecordFrame("r" + std::to_string(record)));
        }
        EXPECT_TRUE(m_upload.Running());
        if (c.lost) {
            m_upload.OnLinkLost();
            // Progress stays at the number of records received, unlike a completed upload, whose
            // progress returns to 0.
            ExpectShown(m_upload, {CRecordUpload::LinkLost, false, true, true, "Upload record failed ", c.records},
                        "lost");
            EXPECT_EQ(m_upload.NextDue(), std::chrono::milliseconds::max());  // both timers stopped
        } else {
            // One step over the whole limit, counted from this case's own Read(), since the clock
            // runs on between cases.
            Advance(CRecordUpload::kUploadTimeout);
            EXPECT_EQ(m_upload.GetState(), CRecordUpload::TimedOut);
        }
        EXPECT_FALSE(m_upload.Running());
        EXPECT_TRUE(m_upload.Finished());
        EXPECT_EQ(m_upload.EndedEarlyText(), c.text);
        Frame(RecordFrame("late"));
        EXPECT_EQ(m_upload.RecordsWritten(), c.records);
    }
    // The last case ended by time-out, so that is the state that must stay.
    m_upload.OnLinkLost();  // the loss of an upload already ended is not a second ending
    EXPECT_EQ(m_upload.GetState(), CRecordUpload::TimedOut);
}

}  // namespace
}  // namespace xdsl
