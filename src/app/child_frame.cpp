#include "app/child_frame.h"

#include <QCloseEvent>

#include "app/blank_view.h"
#include "app/view_factory.h"
#include "link/link_manager.h"

namespace xdsl {

CChildFrame::CChildFrame(const ViewContext& context, QWidget* parent)
    : QMdiSubWindow(parent, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setSystemMenu(nullptr);
    CLinkManager* link = CLinkManager::Instance();
    m_viewType = link ? link->GetViewType() : ViewNone;
    QWidget* view = CreateFormView(m_viewType, context, this);
    if (view == nullptr) {
        view = new CBlankView(this);
    }
    setWidget(view);
    setWindowTitle(ViewTitle(m_viewType));
    // Whatever state activation or the MDI area leaves it in, the child is shown maximised.
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
        if (!(now & Qt::WindowMaximized)) {
            showMaximized();
        }
    });
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The user cannot close a child window; the main frame destroys it when another replaces it.
    event->ignore();
}

}  // namespace xdsl
