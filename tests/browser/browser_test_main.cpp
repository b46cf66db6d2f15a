// One QApplication on the offscreen platform for the record browser's widget tests, named as the
// program is, so that message boxes carry its caption.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/private_user_folders.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    xdsl::test::CPrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel xDSL Test Management Software "));
    return RUN_ALL_TESTS();
}
