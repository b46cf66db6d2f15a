// The port dialog on its own: the list, the preselection, the list error, the returned name, and
// room for long paths and adapter descriptions.
#include "app/port_select_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/gui_helpers.h"
#include "platform/port_list.h"
#include "ui/dialog_units.h"

namespace xdsl::test {
namespace {

// Sets the extra ports of the port list for one case.
class ScopedExtraPorts {
  public:
    explicit ScopedExtraPorts(const char* ports) { setenv(kExtraPortsVariable, ports, 1); }
    ~ScopedExtraPorts() { unsetenv(kExtraPortsVariable); }
};

// A sysfs root without serial devices: an empty class/tty folder.
class CEmptySysfs {
  public:
    CEmptySysfs() { QDir(m_root.path()).mkpath("class/tty"); }
    std::string Root() const { return m_root.path().toStdString(); }

  private:
    QTemporaryDir m_root;
};

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

TEST(PortSelectDlgTest, Ports_AreSortedAsTextAndNoMessage) {
    CEmptySysfs noSerialDevices;
    ScopedExtraPorts extra("/dev/ttyX3:/dev/ttyX10:/dev/ttyX1");
    CMessageBoxAnswer box(QMessageBox::Ok);
    CPortSelectDlg dialog(nullptr, noSerialDevices.Root());
    RunEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(box.Seen().shown);
    EXPECT_EQ(Items(dialog.PortField()), (QStringList{"/dev/ttyX1", "/dev/ttyX10", "/dev/ttyX3"}));
    EXPECT_TRUE(dialog.PortField()->isEditable());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

// A sysfs root with serial devices of the given names (ttyS4 becomes /dev/ttyS4).
class CTtySysfs {
  public:
    explicit CTtySysfs(const QStringList& names) {
        QDir root(m_root.path());
        for (const QString& name : names) {
            root.mkpath("devices/pci0/" + name);
            root.mkpath("class/tty/" + name);
            QFile::link(root.filePath("devices/pci0/" + name), root.filePath("class/tty/" + name + "/device"));
        }
    }
    std::string Root() const { return m_root.path().toStdString(); }

  private:
    QTemporaryDir m_root;
};

// The field starts at the last port used while it is listed or present, else at the first port of
// the environment's list, else at the first listed.
TEST(PortSelectDlgTest, Preselection_LastPortUsedThenFirstExtraPortThenFirstListed) {
    QTemporaryDir folder;
    const QString typed = folder.filePath("ttyTyped");  // present, but no serial port the list knows
    QFile(typed).open(QIODevice::WriteOnly);
    CTtySysfs ttys({"ttyS1", "ttyS0"});
    const struct {
        const char* extra;  // nullptr: none
        QString last;       // empty: nothing remembered
        QString expected;
        bool listed;
    } cases[] = {
        {nullptr, "", "/dev/ttyS0", true},
        {"/dev/ttyX3:/dev/ttyX10:/dev/ttyX1", "", "/dev/ttyX3", true},
        {"/dev/ttyX3:/dev/ttyX10", "/dev/ttyX10", "/dev/ttyX10", true},
        {nullptr, "/dev/ttyS1", "/dev/ttyS1", true},
        {"/dev/ttyX3", "/dev/nothing-here0", "/dev/ttyX3", true},  // unplugged since
        {nullptr, "/dev/nothing-here0", "/dev/ttyS0", true},
        {"/dev/ttyX3", typed, typed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString() + " after " + c.last.toStdString());
        if (c.extra) {
            setenv(kExtraPortsVariable, c.extra, 1);
        } else {
            unsetenv(kExtraPortsVariable);
        }
        if (c.last.isEmpty()) {
            QSettings().remove(CPortSelectDlg::kLastPortSetting);
        } else {
            CPortSelectDlg::RememberPort(c.last.toStdString());
        }
        CPortSelectDlg dialog(nullptr, ttys.Root());
        EXPECT_EQ(dialog.PortField()->currentText(), c.expected);
        EXPECT_EQ(dialog.PortField()->currentIndex() >= 0, c.listed);
    }
    unsetenv(kExtraPortsVariable);
    QSettings().remove(CPortSelectDlg::kLastPortSetting);
}

// The field grows for a path that fits in half the screen, so that it shows whole; a longer one
// gives a field of half the screen, the path elided in it.
TEST(PortSelectDlgTest, LongPath_ShownWholeUpToHalfTheScreen) {
    CEmptySysfs noSerialDevices;
    const int half = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    int plainWidth = 0;
    {
        ScopedExtraPorts extra("/dev/ttyS0");
        CPortSelectDlg dialog(nullptr, noSerialDevices.Root());
        plainWidth = dialog.width();
    }
    const QString fits = "/dev/serial/by-id/usb-Acme_Cable_0001-if00";
    const QString tooLong = "/dev/serial/by-id/" + QString(120, 'x') + "-if00-port0";
    for (const QString& path : {fits, tooLong}) {
        SCOPED_TRACE(path.toStdString());
        ScopedExtraPorts extra(path.toLatin1().constData());
        CPortSelectDlg dialog(nullptr, noSerialDevices.Root());
        dialog.show();  // lays out the field's edit
        QComboBox* field = dialog.PortField();
        const int text = field->fontMetrics().horizontalAdvance(path);
        EXPECT_GT(dialog.width(), plainWidth);
        EXPECT_LE(field->width(), half);
        if (path == fits) {
            ASSERT_LT(text, half - 60);
            EXPECT_GE(field->lineEdit()->width(), text + 4);
        } else {
            EXPECT_EQ(field->width(), half);
        }
        // Everything stays inside the dialog.
        for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(dialog.rect().contains(control->geometry())) << control->metaObject()->className();
        }
    }
}

TEST(PortSelectDlgTest, NoPorts_OpensEmptyWithoutAMessage) {
    CEmptySysfs noSerialDevices;
    CMessageBoxAnswer box(QMessageBox::Ok);
    CPortSelectDlg dialog(nullptr, noSerialDevices.Root());
    RunEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(box.Seen().shown);
    EXPECT_EQ(dialog.PortField()->count(), 0);
    EXPECT_EQ(dialog.PortField()->currentText(), "");
}

TEST(PortSelectDlgTest, UnreadableList_ShowsTheListErrorThenOpensEmpty) {
    CMessageBoxAnswer box(QMessageBox::Ok);
    CPortSelectDlg dialog(nullptr, "/nonexistent/sys");
    const BoxSeen& seen = box.Seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "error");
    EXPECT_EQ(seen.text, "Cannot list the serial ports: /nonexistent/sys/class/tty: No such file or directory");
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
    CEmptySysfs noSerialDevices;
    ScopedExtraPorts extra("/dev/ttyX1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CPortSelectDlg dialog(nullptr, noSerialDevices.Root());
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

TEST(PortSelectDlgTest, UsbAdapter_ShowsItsDescriptionBesideThePathAndReturnsThePath) {
    // One USB adapter: its tty's device is the interface of a USB device that names itself.
    QTemporaryDir sysfs;
    QDir root(sysfs.path());
    ASSERT_TRUE(root.mkpath("devices/usb1/1-2/1-2:1.0") && root.mkpath("class/tty/ttyACM0"));
    auto write = [&](const QString& file, const QByteArray& text) {
        QFile f(root.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("devices/usb1/1-2/idVendor", "1d6b\n");
    write("devices/usb1/1-2/manufacturer", "Acme\n");
    write("devices/usb1/1-2/product", "Line Tester Cable\n");
    ASSERT_TRUE(QFile::link(root.filePath("devices/usb1/1-2/1-2:1.0"), root.filePath("class/tty/ttyACM0/device")));
    const QString byId = "/dev/serial/by-id/usb-Acme_Line_Tester_Cable_0001-if00-port0";
    ScopedExtraPorts extra(byId.toLatin1().constData());

    CPortSelectDlg dialog(nullptr, sysfs.path().toStdString());
    QComboBox* field = dialog.PortField();
    ASSERT_EQ(Items(field), (QStringList{byId, "/dev/ttyACM0"}));
    EXPECT_EQ(field->itemData(1, CPortSelectDlg::kDescriptionRole).toString(), "Acme Line Tester Cable");
    EXPECT_EQ(field->itemData(1, Qt::ToolTipRole).toString(), "/dev/ttyACM0\nAcme Line Tester Cable");
    EXPECT_EQ(field->itemData(0, CPortSelectDlg::kDescriptionRole).toString(), "");
    // The long path is preselected: the field has grown for it (within half the screen), it is
    // whole in the tool tip, and the list is wide enough for it.
    EXPECT_GT(field->width(), CDialogUnits(dialog.font()).Size(68, 12).width());
    EXPECT_EQ(field->toolTip(), byId);
    EXPECT_GE(field->view()->minimumWidth(), field->fontMetrics().horizontalAdvance(byId));
    field->setCurrentIndex(1);
    EXPECT_EQ(field->toolTip(), "/dev/ttyACM0\nAcme Line Tester Cable");

    CModalAnswer<CPortSelectDlg> answer([](CPortSelectDlg* shown) { shown->accept(); });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.PortName(), "/dev/ttyACM0");
}

}  // namespace
}  // namespace xdsl::test
