#include "app/ui_bridge.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/message_box.h"
#include "platform/window_registry.h"

namespace xdsl {

void AttachUiToQt() {
    // The wake hook runs on worker threads; the application object outlives every worker (they
    // are joined after DetachUiFromQt), so it is a safe target for the queued call.
    QCoreApplication* app = QCoreApplication::instance();
    CUiDispatcher::Instance().Attach([app] {
        QMetaObject::invokeMethod(
            app, [] { CUiDispatcher::Instance().RunPending(); }, Qt::QueuedConnection);
    });
    SetErrorBoxHandler([](const std::string& text, const std::string& caption) {
        QMessageBox box(QMessageBox::Critical, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                        QMessageBox::Ok);
        box.exec();
    });
}

void DetachUiFromQt() {
    CUiDispatcher::Instance().Shutdown();
    SetErrorBoxHandler(nullptr);
}

}  // namespace xdsl
