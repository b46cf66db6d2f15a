/*
 * Brings an error text to the UI thread and holds the calling worker until the box is closed, the
 * cancel descriptor is readable or the dispatcher is no longer open. The handler is called through
 * a copy, so its mutex is not held while a box is showing. When a box cannot be queued, the text
 * goes to standard error.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <poll.h>

#include "platform/event_fd.h"
#include "platform/window_registry.h"

namespace xdsl {
namespace {

std::mutex g_handlerMutex;  // guards g_handler
ErrorBoxHandler g_handler;

ErrorBoxHandler CurrentHandler() {
    std::lock_guard lock(g_handlerMutex);
    return g_handler;
}

void PrintToStderr(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s", caption.c_str(), text.c_str());
    if (text.empty() || text.back() != '\n') {
        std::fputc('\n', stderr);
    }
}

}  // namespace

void SetErrorBoxHandler(ErrorBoxHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void ShowErrorBoxAndWait(const std::string& text, const std::string& caption, int cancelFd) {
    auto& ui = CUiDispatcher::Instance();
    if (!CurrentHandler() || !ui.IsOpen()) {
        PrintToStderr(text, caption);
        return;
    }
    // Waiting here for a posted box would block the very thread that has to show it.
    if (ui.IsUiThread()) {
        CurrentHandler()(text, caption);
        return;
    }
    // Shared, as a cancelled wait returns while the queued box may still signal it.
    auto closed = std::make_shared<CEventFd>();
    bool queued = ui.Post([closed, text, caption] {
        if (auto handler = CurrentHandler()) {
            handler(text, caption);
        }
        closed->Signal();
    });
    if (!queued) {
        PrintToStderr(text, caption);
        return;
    }
    pollfd fds[2] = {{cancelFd, POLLIN, 0}, {closed->Fd(), POLLIN, 0}};
    while (true) {
        // poll skips a negative descriptor, so -1 means no cancel; the 200 ms limit lets IsOpen be
        // checked again.
        int n = poll(fds, 2, 200);
        if (n > 0) {
            return;  // cancelled or closed
        }
        if (!ui.IsOpen()) {
            return;  // the UI went away with the box still queued
        }
    }
}

}  // namespace xdsl
