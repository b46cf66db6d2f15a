// What a view, page or dialog below the shell needs from the main frame, and the context every
// view is created with. The main frame implements IFrameServices; the view factory hands the
// context to each view it creates, so nothing below src/app includes the shell.
#pragma once

#include "ui/window_timer.h"

namespace xdsl {

// The few things only the main frame can do. UI thread only.
class IFrameServices {
  public:
    virtual ~IFrameServices() = default;
    // Destroys the main frame's active child window, if there is one, at once.
    virtual void CloseActiveChild() = 0;
    // Shows the connection handshake box modally, owned by the main frame, and returns when it has
    // closed (its result is not used).
    virtual void RunHandshakeDialog() = 0;
};

// Given to every view at creation; both references outlive the view.
struct ViewContext {
    IFrameServices& frame;
    ITimerSource& timers;
};

}  // namespace xdsl
