// One QApplication on the offscreen platform for the widget-helper tests.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/private_user_folders.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    xdsl::test::CPrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
