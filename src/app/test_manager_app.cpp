#include "app/test_manager_app.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <chrono>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/ui_bridge.h"
#include "link/link_manager.h"

namespace xdsl {
namespace {

// How long the end of the program waits for each worker thread.
constexpr std::chrono::milliseconds kThreadStopTimeout{2000};

}  // namespace

CTestManagerApp::CTestManagerApp(IClock& clock) : m_clock(clock) {}

CTestManagerApp::~CTestManagerApp() {
    ExitInstance();
}

bool CTestManagerApp::InitInstance(const std::string& lockFolder) {
    // Created here, first: the windows and threads below all reach it.
    CLinkManager::Instance();
    // Every message box from here on, the second-instance one included, has room for its caption.
    QCoreApplication::instance()->installEventFilter(&m_captionFit);

    // A lock that cannot be made at all does not stop the program.
    if (m_instanceGuard.Acquire(lockFolder) == CInstanceGuard::AlreadyRunning) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppName), QString::fromLatin1(kSecondInstanceText),
                        QMessageBox::Ok);
        box.exec();
        return false;
    }

    QCoreApplication::setOrganizationName(QString::fromLatin1(kProfileKey));
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppName));

    AttachUiToQt();
    m_attached = true;
    m_mainFrame = std::make_unique<CMainFrame>(m_clock);
    // With no file to open, one blank child window from the template.
    m_mainFrame->OpenChildWindow();
    m_mainFrame->showMaximized();
    return true;
}

void CTestManagerApp::ExitInstance() {
    if (m_attached) {
        // Releases workers blocked in a send to a window before they are joined.
        DetachUiFromQt();
        if (CLinkManager* link = CLinkManager::Instance()) {
            link->StopAllThreads(kThreadStopTimeout);
        }
        m_attached = false;
    }
    m_mainFrame.reset();
    m_instanceGuard.Release();
}

}  // namespace xdsl
