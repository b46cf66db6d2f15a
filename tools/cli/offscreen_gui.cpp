#include "offscreen_gui.h"

#include <QGuiApplication>

#include "platform/quiet_qt_warnings.h"

namespace xdsl::cli {

COffscreenGui::COffscreenGui() {
    // The platform is read once, when the application object is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietQtRuntimeFolderWarning();
    m_application = std::make_unique<QGuiApplication>(m_argc, m_argv);
}

COffscreenGui::~COffscreenGui() = default;

}  // namespace xdsl::cli
