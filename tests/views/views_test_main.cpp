// One QApplication on the offscreen platform for the view tests, attached as the link's UI thread
// so that the receive thread's events reach the views through the Qt event loop.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/ui_bridge.h"
#include "link/link_manager.h"
#include "support/private_user_folders.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    xdsl::test::CPrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    xdsl::AttachUiToQt();
    int result = RUN_ALL_TESTS();
    xdsl::DetachUiFromQt();
    xdsl::CLinkManager::Instance()->StopAllThreads(std::chrono::seconds(2));
    return result;
}
