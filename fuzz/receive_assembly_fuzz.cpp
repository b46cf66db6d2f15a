// Feeds arbitrary bytes through the receive thread's assembly and dispatch, with a handshake
// window, a data window and a keep-alive thread registered, as while connecting and while a view is
// open. An assembly model written out below, by positions in the input rather than byte by byte,
// gives the replies the rules make; the replies, the frames each window gets and the text that
// reaches the parsers (seen by what the parsers and the keep-alive mark do with it) must be exactly
// the model's. The first input byte places one silence (no bytes for the frame silence) in the
// stream; the end of the input is another. The data window hands its frames to a running record
// upload and to the settings logic, as the File read dialog and the settings view do: every frame
// of 441 bytes or more is filed as the next record, and only settings answers of 90 bytes or more
// are applied.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "link/bits_parser.h"
#include "link/frame.h"
#include "link/handshake.h"
#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/reply_assembly.h"
#include "link/settings_session.h"
#include "link/stats_parser.h"
#include "platform/window_registry.h"
#include "platform/worker_thread.h"
#include "records/record_upload.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kLimit = 10240;

// The length a frame starting at `at` is read to by its header, 0 for a header the rules refuse.
size_t ModelFrameLength(const uint8_t* at) {
    const unsigned length = at[4] * 256u + at[5];
    if (at[2] == 1) {
        return length == 1 ? 11 : 0;
    }
    if (at[2] == 2) {
        return 441;  // a record is read to its fixed size whatever its length field says
    }
    if (at[2] == 3) {
        return length == 1 ? 11 : length == 94 ? 104 : 0;
    }
    return 0;
}

// The assembly rules over the whole input, by positions. `silence` is the position before which the
// bytes stop for a while (the input's end is another such point). Text: a reply ends at each ">";
// a run of 10240 bytes without one is dropped with the byte after it. A reply that begins 7E 10 is
// read to the length its header gives when all those bytes come before a silence and end in 0D 3E;
// else the reply ends at the first ">" among the bytes read (reading goes on after it), and with no
// ">" among them they begin a text reply.
std::vector<Bytes> ExpectedReplies(const uint8_t* data, size_t size, size_t silence) {
    std::vector<Bytes> replies;
    Bytes text;
    size_t i = 0;
    while (i < size) {
        if (text.empty() && data[i] == 0x7E && i + 1 < size && data[i + 1] == 0x10) {
            // Read from here until the count, a silence after the 0x10, or the input's end.
            const size_t stop = silence >= i + 2 && silence < size ? silence : size;
            size_t end = std::min(stop, i + 6);
            bool whole = false;
            if (end == i + 6) {
                const size_t length = ModelFrameLength(data + i);
                if (length != 0) {
                    end = std::min(stop, i + length);
                    whole = end == i + length && data[end - 2] == 0x0D && data[end - 1] == 0x3E;
                }
            }
            if (whole) {
                replies.emplace_back(data + i, data + end);
                i = end;
                continue;
            }
            const uint8_t* mark = std::find(data + i, data + end, uint8_t{0x3E});
            if (mark == data + end) {
                text.assign(data + i, data + end);  // no ">": a text reply under way
                i = end;
            } else {
                replies.emplace_back(data + i, mark + 1);
                i = static_cast<size_t>(mark + 1 - data);
            }
            continue;
        }
        if (text.size() == kLimit) {
            text.clear();
        } else {
            text.push_back(data[i]);
            if (data[i] == 0x3E) {
                replies.push_back(text);
                text.clear();
            }
        }
        ++i;
    }
    return replies;
}

// The frames each window gets by the routing rules.
void ExpectedFrames(const std::vector<Bytes>& replies, std::vector<Bytes>& handshake, std::vector<Bytes>& data) {
    for (const Bytes& reply : replies) {
        if (reply[0] != 0x7E || reply.size() < 3) {
            continue;
        }
        if (reply[2] == 1) {
            handshake.push_back(reply);
        } else if (reply[2] == 2 || (reply[2] == 3 && reply.size() > 3 && reply[3] == 1)) {
            data.push_back(reply);
        }
    }
}

// What the text replies do once they reach the parsers: each is the reply up to its first zero
// byte; the first of the three marks it holds decides where it goes.
struct TextEffects {
    int alive = 0;     // keep-alive answers
    int notified = 0;  // data-window notifications from the two parsers
    int mapsReplaced = 0;
    std::optional<std::vector<uint16_t>> lastBits;
};

TextEffects ExpectedTextEffects(const std::vector<Bytes>& replies) {
    TextEffects effects;
    for (const Bytes& reply : replies) {
        if (reply[0] == 0x7E) {
            continue;
        }
        const std::string text(reply.begin(), std::find(reply.begin(), reply.end(), uint8_t{0}));
        if (text.find("adsl info --stats") != std::string::npos) {
            const auto outcome = xdsl::ParseStatsText(text).outcome;
            effects.notified += outcome != xdsl::StatsParseResult::Ignored ? 1 : 0;
            effects.mapsReplaced += outcome == xdsl::StatsParseResult::Replaced ? 1 : 0;
        } else if (text.find("adsl info --Bits") != std::string::npos) {
            if (auto bits = xdsl::ParseBitsText(text)) {
                ++effects.notified;
                effects.lastBits = std::move(bits);
            }
        } else if (text.find("not found") != std::string::npos) {
            ++effects.alive;
        }
    }
    return effects;
}

// Stands in for the keep-alive thread, registered with the link manager: counts WM_LINK_ALIVE, and
// answers a flush message once everything posted before it was counted.
class KeepAliveCounter {
  public:
    static constexpr uint32_t kFlush = xdsl::WM_USER + 900;

    KeepAliveCounter() {
        m_thread = xdsl::CWorkerThread::Start([this](xdsl::CWorkerThread& self) {
            while (true) {
                const xdsl::Message msg = self.Queue().Get();
                if (msg.message == xdsl::WM_LINK_STOP) {
                    return 0;
                }
                std::lock_guard lock(m_mutex);
                if (msg.message == xdsl::WM_LINK_ALIVE) {
                    ++m_alive;
                } else if (msg.message == kFlush) {
                    m_flushed = static_cast<uint64_t>(msg.lParam);
                    m_cv.notify_all();
                }
            }
        });
        xdsl::CLinkManager::Instance()->SetKeepAliveThread(m_thread);
    }
    ~KeepAliveCounter() {
        xdsl::PostThreadMessage(Id(), xdsl::WM_LINK_STOP, 0, 0);
        m_thread->Join(std::chrono::seconds(5));
    }
    xdsl::ThreadId Id() const { return m_thread->Id(); }
    // The WM_LINK_ALIVE messages posted since the last call.
    int Take() {
        const uint64_t ticket = ++m_tickets;
        xdsl::PostThreadMessage(Id(), kFlush, 0, static_cast<intptr_t>(ticket));
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_flushed == ticket; });
        return std::exchange(m_alive, 0);
    }

  private:
    std::mutex m_mutex;  // guards m_alive and m_flushed
    std::condition_variable m_cv;
    int m_alive = 0;
    uint64_t m_flushed = 0;
    uint64_t m_tickets = 0;
    std::shared_ptr<xdsl::CWorkerThread> m_thread;  // runs for the whole fuzz run
};

// A record file on a memory file system where there is one, so that its saves stay cheap.
std::string RecordFilePath() {
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/xdsltm-receive-fuzz-" + std::to_string(getpid()) + ".dsl";
}

struct Windows {
    // The two windows the link routes to, each hearing the link's typed events.
    struct HandshakeEvents final : xdsl::ILinkEvents {
        explicit HandshakeEvents(Windows& owner) : w(owner) {}
        void OnLinkFrame(const xdsl::LinkFrame& frame) override {
            w.handshakeFrames.emplace_back(frame.bytes.begin(), frame.bytes.end());
            w.handshake.OnFrame(frame.bytes.data(), frame.bytes.size());
        }
        Windows& w;
    };
    struct DataEvents final : xdsl::ILinkEvents {
        explicit DataEvents(Windows& owner) : w(owner) {}
        void OnLinkFrame(const xdsl::LinkFrame& frame) override {
            w.dataFrames.emplace_back(frame.bytes.begin(), frame.bytes.end());
            w.upload->OnFrame(frame.bytes.data(), frame.bytes.size());
            if (w.settings.OnFrame(frame.bytes.data(), frame.bytes.size()) == xdsl::CSettingsSession::Applied) {
                ++w.settingsApplied;
            }
        }
        void OnStatisticsRefresh(uint64_t /*generation*/) override { ++w.notified; }
        void OnBitsRefresh() override { ++w.notified; }
        Windows& w;
    };

    std::vector<Bytes> handshakeFrames;
    std::vector<Bytes> dataFrames;
    int notified = 0;
    int settingsApplied = 0;
    xdsl::CHandshake handshake{xdsl::SystemClock()};
    xdsl::CSettingsSession settings;
    std::unique_ptr<xdsl::CRecordUpload> upload;
    std::string recordFile = RecordFilePath();
    HandshakeEvents handshakeEvents{*this};
    DataEvents dataEvents{*this};
    std::unique_ptr<xdsl::CLinkWindow> handshakeLinkWindow;
    std::unique_ptr<xdsl::CLinkWindow> dataLinkWindow;
    xdsl::WindowHandle handshakeWindow = 0;
    xdsl::WindowHandle dataWindow = 0;

    Windows() {
        // This thread is the UI thread, so RouteFrame's sends run their handlers at once.
        xdsl::CUiDispatcher::Instance().Attach(nullptr);
        handshake.Start();
        handshakeLinkWindow = std::make_unique<xdsl::CLinkWindow>(handshakeEvents);
        dataLinkWindow = std::make_unique<xdsl::CLinkWindow>(dataEvents);
        handshakeWindow = handshakeLinkWindow->Handle();
        dataWindow = dataLinkWindow->Handle();
    }
    ~Windows() { std::remove(recordFile.c_str()); }

    // A fresh upload into an empty file, waiting for record 1, and settings waiting for an answer.
    void Reset() {
        handshakeFrames.clear();
        dataFrames.clear();
        notified = 0;
        settingsApplied = 0;
        handshake.Start();
        settings.Open();
        std::remove(recordFile.c_str());
        upload = std::make_unique<xdsl::CRecordUpload>(xdsl::SystemClock());
        upload->Open(dataWindow);
        upload->SetFile(recordFile);
        upload->Read();
    }
};

// Records the upload files: one per frame of 441 bytes or more, at most 50.
int ExpectedRecords(const std::vector<Bytes>& dataFrames) {
    int records = 0;
    for (const Bytes& frame : dataFrames) {
        records += frame.size() >= 441 ? 1 : 0;
    }
    return records < 50 ? records : 50;
}

// Settings answers the settings logic may apply: type 3, byte 3 equal to 1, 90 bytes or more.
int MostSettingsApplied(const std::vector<Bytes>& dataFrames) {
    int answers = 0;
    for (const Bytes& frame : dataFrames) {
        answers += frame[2] == 3 && frame[3] == 1 && frame.size() >= 90 ? 1 : 0;
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    static Windows windows;
    static KeepAliveCounter keepAlive;
    if (inputSize == 0) {
        return 0;
    }
    // The first byte places the silence in the rest of the input.
    const uint8_t* data = input + 1;
    const size_t size = inputSize - 1;
    const size_t silence = size * input[0] / 255;

    xdsl::CLinkManager* link = xdsl::CLinkManager::Instance();
    windows.Reset();
    link->SetHandshakeWindow(windows.handshakeWindow);
    link->SetDataWindow(windows.dataWindow);
    link->ClearBits();
    const uint64_t generation = link->ValuesGeneration();

    xdsl::CReplyAssembler assembler;
    std::vector<Bytes> replies;
    size_t handled = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == silence || i == size) {
            assembler.Expire(replies);
        }
        if (i < size) {
            assembler.Feed(data[i], replies);
        }
        for (; handled < replies.size(); ++handled) {
            const Bytes& reply = replies[handled];
            Check(!reply.empty() && reply.back() == '>' && reply.size() <= kLimit);
            xdsl::HandleAssembly(reply);
        }
    }
    // The parsers' notifications to the data window were posted; deliver them now.
    xdsl::CUiDispatcher::Instance().RunPending();

    Check(replies == ExpectedReplies(data, size, silence));
    std::vector<Bytes> handshakeFrames;
    std::vector<Bytes> dataFrames;
    ExpectedFrames(replies, handshakeFrames, dataFrames);
    Check(windows.handshakeFrames == handshakeFrames);
    Check(windows.dataFrames == dataFrames);
    Check(windows.upload->GetState() != xdsl::CRecordUpload::Failed);
    Check(windows.upload->RecordsWritten() == ExpectedRecords(dataFrames));
    Check(windows.settingsApplied <= MostSettingsApplied(dataFrames));

    const TextEffects effects = ExpectedTextEffects(replies);
    Check(keepAlive.Take() == effects.alive);
    Check(windows.notified == effects.notified);
    Check(link->ValuesGeneration() - generation == static_cast<uint64_t>(effects.mapsReplaced));
    Check(link->GetBits() == effects.lastBits.value_or(std::vector<uint16_t>{}));
    return 0;
}
