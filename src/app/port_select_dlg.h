// The dialog in which the Connect command asks which serial port the tester is on. Modal, no
// caption bar; opening it destroys the main frame's active child window, whatever the answer.
// The list shows each port's path with its USB adapter's description beside it. The field and the
// dialog grow for the widest path listed, up to half the screen; a path wider than that is elided
// in the middle and shown whole as a tool tip. The field starts at the last port used, else at the
// first port of XDSLTM_EXTRA_PORTS, else at the first one listed.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;

namespace xdsl {

class CMainFrame;

class CPortSelectDlg : public QDialog {
    Q_OBJECT
  public:
    // Item data role of a list entry's adapter description (empty for ports that have none).
    static constexpr int kDescriptionRole = Qt::UserRole + 1;
    // The saved setting that holds the last port used.
    static constexpr const char* kLastPortSetting = "Ports/LastPort";

    // Saves `port` as the last port used, the one the next dialog starts at.
    static void RememberPort(const std::string& port);

    // Lists the serial ports of the sysfs tree at `sysfsRoot` (see ListSerialPorts); when they
    // cannot be read, says so (what could not be read, and why) and opens with what could be listed. `mainFrame` may
    // be null.
    explicit CPortSelectDlg(CMainFrame* mainFrame, const std::string& sysfsRoot = "/sys");

    // After OK: the port field's text exactly as it stood; empty after Cancel.
    const std::string& PortName() const { return m_portName; }
    QComboBox* PortField() const { return m_portField; }

    void accept() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The port the field starts at (see above); `paths` are the listed ones.
    static QString PreselectedPort(const QStringList& paths);
    // Widens the field, and the dialog with it, for the widest listed path within half the screen.
    void FitFieldWidth();
    // Makes the drop-down list wide enough for its widest entry, within half the screen.
    void FitListWidth();
    int HalfScreenWidth(int fallback) const;
    // The field's tool tip: the whole text, with the adapter's description for a listed port.
    void ShowToolTip(const QString& text);

    QComboBox* m_portField;
    QWidget* m_prompt;
    QWidget* m_ok;
    QWidget* m_cancel;
    std::string m_portName;
};

}  // namespace xdsl
