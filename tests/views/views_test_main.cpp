// One QApplication on the offscreen platform for the view tests, attached as the link's UI thread
// so that the receive thread's WM_LINK_DATA reaches the views through the Qt event loop.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/ui_bridge.h"
#include "link/link_manager.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The line history and the settings go to a folder of the run's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    xdsl::AttachUiToQt();
    int result = RUN_ALL_TESTS();
    xdsl::DetachUiFromQt();
    xdsl::CLinkManager::Instance()->StopAllThreads(std::chrono::seconds(2));
    return result;
}
