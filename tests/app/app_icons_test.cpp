// The icons hold a picture drawn for each size they are shown at: at any usual screen scale Qt
// hands out an exact drawing, never a small one enlarged.
#include "app/app_icons.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/test_manager_app.h"

namespace xdsl::test {
namespace {

struct Shown {
    int logical;  // the size the window asks for: 16 in menus, 32 in the toolbar
    double scale;
};
constexpr Shown kToolbarUses[] = {{16, 1}, {16, 1.5}, {16, 2}, {16, 3}, {32, 1}, {32, 1.5}, {32, 2}, {32, 3}};

// True when `icon` shown at `use` is the drawing stored for exactly that many device pixels.
::testing::AssertionResult IsExactDrawing(const QIcon& icon, Shown use, const QString& file) {
    int pixels = static_cast<int>(use.logical * use.scale);
    QImage shown = icon.pixmap(QSize(use.logical, use.logical), use.scale).toImage();
    QImage drawn(file.arg(pixels));
    if (drawn.isNull()) {
        return ::testing::AssertionFailure() << "no drawing " << file.arg(pixels).toStdString();
    }
    if (shown.size() != drawn.size()) {
        return ::testing::AssertionFailure() << "shown at " << shown.width() << " px for " << pixels << " px";
    }
    if (shown.convertToFormat(QImage::Format_ARGB32) != drawn.convertToFormat(QImage::Format_ARGB32)) {
        return ::testing::AssertionFailure() << "scaled from another size at " << pixels << " px";
    }
    return ::testing::AssertionSuccess();
}

TEST(AppIconsTest, ToolbarPictures_AreDrawnForEachSizeAndScale) {
    for (const char* name : {"connect", "disconnect", "physical_info", "set", "channel_bits", "file_browse", "about"}) {
        QIcon icon = ToolbarIcon(QString::fromLatin1(name));
        for (Shown use : kToolbarUses) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(use.logical) + " x " + std::to_string(use.scale));
            EXPECT_TRUE(IsExactDrawing(icon, use, QStringLiteral(":/toolbar/%1/") + name + ".png"));
        }
    }
    EXPECT_TRUE(ToolbarIcon(QStringLiteral("no_such_picture")).isNull());
}

TEST(AppIconsTest, ProgramIcon_HasTheThemeSizesAndIsTheMainWindowsIcon) {
    const QString file = QStringLiteral(":/hicolor/%1x%1/apps/com.example.xdsltm.png");
    for (Shown use : {Shown{16, 1}, Shown{16, 2}, Shown{24, 1}, Shown{32, 2}, Shown{64, 2}, Shown{128, 2}}) {
        SCOPED_TRACE(std::to_string(use.logical) + " x " + std::to_string(use.scale));
        EXPECT_TRUE(IsExactDrawing(ProgramIcon(), use, file));
    }
    QTemporaryDir lockFolder;
    CTestManagerApp app;
    ASSERT_TRUE(app.InitInstance(lockFolder.path().toStdString()));
    EXPECT_EQ(app.MainFrame()->windowIcon().availableSizes(), ProgramIcon().availableSizes());
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), ProgramIcon().availableSizes());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "com.example.xdsltm");
    EXPECT_EQ(app.MainFrame()->Action(kCmdConnect)->icon().availableSizes(),
              ToolbarIcon(QStringLiteral("connect")).availableSizes());
}

}  // namespace
}  // namespace xdsl::test
