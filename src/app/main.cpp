// xdsltm: the desktop program of the handheld ADSL line tester.
#include <QApplication>

#include "app/instance_guard.h"
#include "app/test_manager_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    xdsl::CTestManagerApp app;
    if (!app.InitInstance(xdsl::CInstanceGuard::DefaultFolder())) {
        return 1;
    }
    int result = application.exec();
    app.ExitInstance();
    return result;
}
