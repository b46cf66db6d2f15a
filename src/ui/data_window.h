// The data window: the one window that hears the link's events (statistics and bit-table
// refreshes, routed frames, state changes). Every live view, the record browser and the record
// upload dialog become it when they open, so only the newest window hears from the tester.
#pragma once

#include "link/link_events.h"
#include "ui/form_view.h"
#include "ui/frame_services.h"

namespace xdsl {

// Holds a window's registration as the data window. Construction discards every block still
// queued for the tester (what the previous window asked for), registers `events` as a link window
// and makes its handle the link's data window, replacing any other. Destruction unregisters the
// handle, so late events for it are dropped; the link keeps naming it until the next window
// registers. It does not close the previous child window: the main frame has done that before a
// view is created. Owned by its window; UI thread only.
class CDataWindow {
  public:
    // `events` hears every event for the window while this object lives.
    explicit CDataWindow(ILinkEvents& events);

    WindowHandle Window() const { return m_window.Handle(); }

  private:
    CLinkWindow m_window;
};

// A form view that is the data window from its creation until it is destroyed, and hears the
// link's events through the overrides of ILinkEvents (each ignores its event unless overridden).
// The base of the live views, the settings view and the record browser.
class CDataWindowForm : public CFormView, protected ILinkEvents {
    Q_OBJECT
  public:
    CDataWindowForm(const ViewContext& context, int templateWidth, int templateHeight, QWidget* parent = nullptr);

    WindowHandle Window() const { return m_dataWindow.Window(); }

    // The link may have changed state (connected, ready, idle): the main frame calls this whenever
    // it brings its commands up to date, so more often than the state changes. The default does
    // nothing.
    virtual void LinkStateChanged() {}

  protected:
    const ViewContext& Context() const { return m_context; }

  private:
    ViewContext m_context;
    CDataWindow m_dataWindow;
};

}  // namespace xdsl
