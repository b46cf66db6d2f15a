#include "ui/data_window.h"

#include "link/link_manager.h"
#include "link/link_messages.h"
#include "platform/window_registry.h"

namespace xdsl {

CDataWindow::CDataWindow(Handler handler) {
    m_window = CWindowRegistry::Instance().Register(std::move(handler));
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->ClearSendQueue();
        link->SetDataWindow(m_window);
    }
}

CDataWindow::~CDataWindow() {
    CWindowRegistry::Instance().Unregister(m_window);
}

CDataWindowForm::CDataWindowForm(const ViewContext& context, int templateWidth, int templateHeight, QWidget* parent)
    : CFormView(templateWidth, templateHeight, parent),
      m_context(context),
      m_dataWindow([this](const Message& msg) -> intptr_t {
          return msg.message == WM_LINK_DATA ? OnLinkData(msg.wParam, msg.lParam) : 0;
      }) {}

intptr_t CDataWindowForm::OnLinkData(uintptr_t, intptr_t) {
    return 0;
}

}  // namespace xdsl
