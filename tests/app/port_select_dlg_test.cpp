// The port dialog on its own: the list, the preselection, the list error and the returned name.
#include "app/port_select_dlg.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/gui_helpers.h"
#include "platform/port_list.h"

namespace xdsl::test {
namespace {

// Sets the extra ports of the port list for one case.
class ScopedExtraPorts {
  public:
    explicit ScopedExtraPorts(const char* ports) { setenv(kExtraPortsVariable, ports, 1); }
    ~ScopedExtraPorts() { unsetenv(kExtraPortsVariable); }
};

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

TEST(PortSelectDlgTest, Ports_AreSortedAsTextWithTheFirstPreselectedAndNoMessage) {
    QTemporaryDir noSerialDevices;
    ScopedExtraPorts extra("/dev/ttyX3:/dev/ttyX10:/dev/ttyX1");
    CMessageBoxAnswer box(QMessageBox::Ok);
    CPortSelectDlg dialog(nullptr, noSerialDevices.path().toStdString());
    RunEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(box.Seen().shown);
    EXPECT_EQ(Items(dialog.PortField()), (QStringList{"/dev/ttyX1", "/dev/ttyX10", "/dev/ttyX3"}));
    EXPECT_EQ(dialog.PortField()->currentText(), "/dev/ttyX1");
    EXPECT_TRUE(dialog.PortField()->isEditable());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

TEST(PortSelectDlgTest, NoPorts_OpensEmptyWithoutAMessage) {
    QTemporaryDir noSerialDevices;
    CMessageBoxAnswer box(QMessageBox::Ok);
    CPortSelectDlg dialog(nullptr, noSerialDevices.path().toStdString());
    RunEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(box.Seen().shown);
    EXPECT_EQ(dialog.PortField()->count(), 0);
    EXPECT_EQ(dialog.PortField()->currentText(), "");
}

TEST(PortSelectDlgTest, UnreadableList_ShowsTheListErrorThenOpensEmpty) {
    CMessageBoxAnswer box(QMessageBox::Ok);
    CPortSelectDlg dialog(nullptr, "/nonexistent/sys/class/tty");
    const BoxSeen& seen = box.Seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "error");
    EXPECT_EQ(seen.text, QString::fromUtf8("枚举计算机串口错误，无法打开相应的注册表项目"));
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(dialog.PortField()->count(), 0);
}

TEST(PortSelectDlgTest, Answer_ReturnsTheFieldAsTypedOnOkAndNothingOnCancel) {
    struct Case {
        const char* typed;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"/dev/ttyS7", true, "/dev/ttyS7"},  // not in the list
        {"COM7 ", true, "COM7 "},            // as typed, blank included
        {"/dev/ttyX1", false, ""},
        {"", true, ""},
    };
    QTemporaryDir noSerialDevices;
    ScopedExtraPorts extra("/dev/ttyX1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CPortSelectDlg dialog(nullptr, noSerialDevices.path().toStdString());
        CModalAnswer<CPortSelectDlg> answer([&c](CPortSelectDlg* shown) {
            shown->PortField()->setEditText(QString::fromUtf8(c.typed));
            if (c.ok) {
                shown->accept();
            } else {
                shown->reject();
            }
        });
        EXPECT_EQ(dialog.exec(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.PortName(), c.expected);
    }
}

}  // namespace
}  // namespace xdsl::test
