// Error boxes raised by worker threads, shown by the user-interface thread.
#pragma once

#include <functional>
#include <string>

namespace xdsl {

// Shows an error box (OK button, stop icon); installed by the UI, runs on the UI thread and
// returns when the user has closed the box.
using ErrorBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;

// Installs the handler (nullptr removes it). Without a handler the text goes to standard error.
void SetErrorBoxHandler(ErrorBoxHandler handler);

// Called on a worker: shows the box on the UI thread and waits until it is closed or until
// `cancelFd` (an eventfd, -1 for none) becomes readable, so that a thread waiting for this worker
// to end can never deadlock with it. Without a UI the text goes to standard error at once.
void ShowErrorBoxAndWait(const std::string& text, const std::string& caption, int cancelFd);

}  // namespace xdsl
