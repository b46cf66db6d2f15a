/*
 * Registers the window first, then gives its handle to the link if a link manager exists.
 */
#include "ui/data_window.h"

#include "link/link_manager.h"

namespace xdsl {

CDataWindow::CDataWindow(ILinkEvents& events) : m_window(events) {
    if (CLinkManager* link = CLinkManager::Instance()) {
        // Cleared before the handover, so that requests the new window queues afterwards are kept.
        link->ClearSendQueue();
        link->SetDataWindow(m_window.Handle());
    }
}

CDataWindowForm::CDataWindowForm(const ViewContext& context, int templateWidth, int templateHeight, QWidget* parent)
    : CFormView(templateWidth, templateHeight, parent), m_context(context), m_dataWindow(*this) {}

}  // namespace xdsl
