// The data window: the one window that receives WM_LINK_DATA from the link (statistics and
// bit-table refreshes, routed frames). Every live view, the record browser and the record upload
// dialog become it when they open, so only the newest window hears from the tester.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/message.h"
#include "ui/form_view.h"
#include "ui/frame_services.h"

namespace xdsl {

// Holds a window's registration as the data window. Construction discards every block still
// queued for the tester (what the previous window asked for), registers the handler with the
// window registry and makes its handle the link's data window, replacing any other. Destruction
// unregisters the handle, so late messages to it are dropped; the link keeps naming it until the
// next window registers. It does not close the previous child window: the main frame has done
// that before a view is created. Owned by its window; UI thread only.
class CDataWindow {
  public:
    using Handler = std::function<intptr_t(const Message&)>;

    // `handler` runs on the UI thread for every message sent or posted to the window, while this
    // object lives.
    explicit CDataWindow(Handler handler);
    ~CDataWindow();
    CDataWindow(const CDataWindow&) = delete;
    CDataWindow& operator=(const CDataWindow&) = delete;

    WindowHandle Window() const { return m_window; }

  private:
    WindowHandle m_window = 0;
};

// A form view that is the data window from its creation until it is destroyed; WM_LINK_DATA
// reaches OnLinkData. The base of the live views, the settings view and the record browser.
class CDataWindowForm : public CFormView {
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
    // WM_LINK_DATA: a routed frame (wParam points to its bytes, lParam is its length; both valid
    // only during the call, so keep a copy) or (0, 0) after the value map or bit table was
    // refilled. The default takes the registration only and ignores the message.
    virtual intptr_t OnLinkData(uintptr_t wParam, intptr_t lParam);

  private:
    ViewContext m_context;
    CDataWindow m_dataWindow;
};

}  // namespace xdsl
