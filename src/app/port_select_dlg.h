// The dialog in which the Connect command asks which serial port the tester is on. Modal, no
// caption bar; opening it destroys the main frame's active child window, whatever the answer.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;

namespace xdsl {

class CMainFrame;

class CPortSelectDlg : public QDialog {
    Q_OBJECT
  public:
    inline static const char* const kListError = "枚举计算机串口错误，无法打开相应的注册表项目";

    // Lists the serial ports under `sysClassTty` (see ListSerialPorts); when they cannot be
    // read, shows the list error and opens with what could be listed. `mainFrame` may be null.
    explicit CPortSelectDlg(CMainFrame* mainFrame, const std::string& sysClassTty = "/sys/class/tty");

    // After OK: the port field's text exactly as it stood; empty after Cancel.
    const std::string& PortName() const { return m_portName; }
    QComboBox* PortField() const { return m_portField; }

    void accept() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QComboBox* m_portField;
    std::string m_portName;
};

}  // namespace xdsl
