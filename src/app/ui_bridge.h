// Makes the Qt event loop the user-interface thread of the platform layer.
#pragma once

namespace xdsl {

// Attaches the calling (GUI) thread to CUiDispatcher, with a wake hook that queues RunPending
// into the Qt event loop, and installs the error box handler (a critical QMessageBox with no
// owner). Needs a QApplication; call on the GUI thread.
void AttachUiToQt();
// Shuts the dispatcher down, so workers blocked in a send to a window are released, and removes
// the error box handler.
void DetachUiFromQt();

}  // namespace xdsl
