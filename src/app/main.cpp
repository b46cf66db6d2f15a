// xdsltm: the desktop program of the handheld ADSL line tester.
#include <QApplication>
#include <iostream>
#include <vector>

#include "app/instance_guard.h"
#include "app/test_manager_app.h"
#include "platform/quiet_qt_warnings.h"

int main(int argc, char** argv) {
    if (std::optional<int> status = xdsl::CTestManagerApp::HandleInfoOptions(argc, argv, std::cout)) {
        return *status;
    }
    // Without a display Qt would abort; the command line is still checked first, as Qt would leave it.
    if (!xdsl::CTestManagerApp::DisplayGiven(argc, argv)) {
        std::vector<const char*> left = xdsl::CTestManagerApp::WithoutQtOptions(argc, argv);
        if (!xdsl::CTestManagerApp::CheckNoArgumentsLeft(static_cast<int>(left.size()), left.data(), std::cerr)) {
            return 2;
        }
        std::cerr << xdsl::CTestManagerApp::NoDisplayText();
        return 1;
    }
    xdsl::QuietQtRuntimeFolderWarning();
    QApplication application(argc, argv);
    // Qt has taken its own options out of argc and argv.
    if (!xdsl::CTestManagerApp::CheckNoArgumentsLeft(argc, argv, std::cerr)) {
        return 2;
    }
    xdsl::CTestManagerApp app;
    if (!app.InitInstance(xdsl::CInstanceGuard::DefaultFolder())) {
        return 1;
    }
    int result = application.exec();
    app.ExitInstance();
    return result;
}
