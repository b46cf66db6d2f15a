// Feeds arbitrary bytes through the receive thread's assembly and dispatch, with a handshake
// window and a data window registered, as while connecting and while a view is open. The replies
// must be exactly what the assembly rules give (each ending at ">", at most 10240 bytes, together
// the input less what the rules discard), and every frame must reach the window its type names.
// The data window hands its frames to a running record upload and to the settings logic, as the
// File read dialog and the settings view do: every frame of 441 bytes or more is filed as the
// next record, and only settings answers of 90 bytes or more are applied.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_check.h"
#include "link/frame.h"
#include "link/handshake.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/reply_assembly.h"
#include "link/settings_session.h"
#include "platform/window_registry.h"
#include "records/record_upload.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kLimit = 10240;

// The assembly rules written out plainly: a reply ends at each ">"; a run of 10240 bytes without
// one is dropped together with the byte after it.
std::vector<Bytes> ExpectedReplies(const uint8_t* data, size_t size) {
    std::vector<Bytes> replies;
    Bytes run;
    for (size_t i = 0; i < size; ++i) {
        if (run.size() == kLimit) {
            run.clear();
            continue;
        }
        run.push_back(data[i]);
        if (data[i] == '>') {
            replies.push_back(run);
            run.clear();
        }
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

// A record file on a memory file system where there is one, so that its saves stay cheap.
std::string RecordFilePath() {
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/xdsltm-receive-fuzz-" + std::to_string(getpid()) + ".dsl";
}

struct Windows {
    std::vector<Bytes> handshakeFrames;
    std::vector<Bytes> dataFrames;
    int settingsApplied = 0;
    xdsl::CHandshake handshake{xdsl::SystemClock()};
    xdsl::CSettingsSession settings;
    std::unique_ptr<xdsl::CRecordUpload> upload;
    std::string recordFile = RecordFilePath();
    xdsl::WindowHandle handshakeWindow = 0;
    xdsl::WindowHandle dataWindow = 0;

    Windows() {
        // This thread is the UI thread, so RouteFrame's sends run their handlers at once.
        xdsl::CUiDispatcher::Instance().Attach(nullptr);
        handshake.Start();
        handshakeWindow = xdsl::CWindowRegistry::Instance().Register([this](const xdsl::Message& msg) {
            if (msg.message == xdsl::WM_LINK_DATA && msg.wParam != 0) {
                const auto* frame = reinterpret_cast<const uint8_t*>(msg.wParam);
                handshakeFrames.emplace_back(frame, frame + msg.lParam);
                handshake.OnFrame(frame, static_cast<size_t>(msg.lParam));
            }
            return intptr_t{0};
        });
        dataWindow = xdsl::CWindowRegistry::Instance().Register([this](const xdsl::Message& msg) {
            if (msg.message == xdsl::WM_LINK_DATA && msg.wParam != 0) {
                const auto* frame = reinterpret_cast<const uint8_t*>(msg.wParam);
                dataFrames.emplace_back(frame, frame + msg.lParam);
                upload->OnFrame(frame, static_cast<size_t>(msg.lParam));
                if (settings.OnFrame(frame, static_cast<size_t>(msg.lParam)) == xdsl::CSettingsSession::Applied) {
                    ++settingsApplied;
                }
            }
            return intptr_t{0};
        });
    }
    ~Windows() { std::remove(recordFile.c_str()); }

    // A fresh upload into an empty file, waiting for record 1, and settings waiting for an answer.
    void Reset() {
        handshakeFrames.clear();
        dataFrames.clear();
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Windows windows;
    xdsl::CLinkManager* link = xdsl::CLinkManager::Instance();
    windows.Reset();
    link->SetHandshakeWindow(windows.handshakeWindow);
    link->SetDataWindow(windows.dataWindow);

    xdsl::CReplyAssembler assembler;
    std::vector<Bytes> replies;
    for (size_t i = 0; i < size; ++i) {
        if (auto reply = assembler.Feed(data[i])) {
            Check(!reply->empty() && reply->back() == '>' && reply->size() <= kLimit);
            xdsl::HandleAssembly(*reply);
            replies.push_back(std::move(*reply));
        }
    }
    // The parsers' notifications to the data window were posted; deliver them now.
    xdsl::CUiDispatcher::Instance().RunPending();

    Check(replies == ExpectedReplies(data, size));
    std::vector<Bytes> handshakeFrames;
    std::vector<Bytes> dataFrames;
    ExpectedFrames(replies, handshakeFrames, dataFrames);
    Check(windows.handshakeFrames == handshakeFrames);
    Check(windows.dataFrames == dataFrames);
    Check(windows.upload->GetState() != xdsl::CRecordUpload::Failed);
    Check(windows.upload->RecordsWritten() == ExpectedRecords(dataFrames));
    Check(windows.settingsApplied <= MostSettingsApplied(dataFrames));
    return 0;
}
