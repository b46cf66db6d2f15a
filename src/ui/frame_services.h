// What a view, page or dialog below the shell needs from the main frame, and the context every
// view is created with. The main frame implements IFrameServices; the view factory hands the
// context to each view it creates, so nothing below src/app includes the shell.
//
// A new function view plugs in so: derive it from CDataWindowForm (ui/data_window.h), which makes
// it the data window for its life, with its template's size in dialog units; build its controls
// on Form() with CFormBuilder; set what the first update sets in OnInitialUpdate; take its timers
// from context.timers; hand line refreshes to context.history when it is set; and add its case
// to CreateFormView in src/app. The main frame has closed the previous child window before the
// view is created. A dialog that must be the data window holds a CDataWindow member instead, and
// gets the context from the command that opens it.
#pragma once

#include "ui/live_reference.h"
#include "ui/window_timer.h"

namespace xdsl {

class ILineHistory;

// The few things only the main frame can do. UI thread only.
class IFrameServices {
  public:
    virtual ~IFrameServices() = default;
    // Destroys the main frame's active child window, if there is one, at once.
    virtual void CloseActiveChild() = 0;
    // Shows the connection handshake box modally, owned by the main frame, and returns when it has
    // closed (its result is not used).
    virtual void RunHandshakeDialog() = 0;
    // The bit table held as the live channel-bit view's reference, kept until it is cleared or
    // the program ends.
    virtual CLiveReference& LiveReference() = 0;
};

// Given to every view at creation; everything it names outlives the view.
struct ViewContext {
    IFrameServices& frame;
    ITimerSource& timers;
    // Where the statistics views hand their refreshes and the History view reads; none in tests
    // that do not record.
    ILineHistory* history = nullptr;
};

}  // namespace xdsl
