// CFormSetMachine: the settings view. It asks the tester for its connection settings every 3 s
// until they arrive, shows them in its form (VPI/VCI, the LAN and WAN ping targets, the PPP user
// name and masked password, and the encapsulation, protocol and xDSL mode radio groups), and on
// Set checks the form, sends the settings frame and runs the main frame's handshake box while
// the tester applies them. The rules live in CSettingsSession; this class binds them to the
// controls. The text edits take at most their field's width of printable Latin-1 characters.
// Created by the view factory inside a child frame; UI thread only. A refused Set shows its
// reason in a message box with the program's caption; the password shows nowhere but masked.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "link/settings_session.h"
#include "ui/data_window.h"

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace xdsl {

class CIpAddressEdit;

class CFormSetMachine : public CDataWindowForm {
    Q_OBJECT
  public:
    explicit CFormSetMachine(const ViewContext& context, QWidget* parent = nullptr);
    ~CFormSetMachine() override;

    const CSettingsSession& Session() const { return m_session; }

  protected:
    void OnInitialUpdate() override;
    intptr_t OnLinkData(uintptr_t wParam, intptr_t lParam) override;
    // Enter anywhere in the form presses Set, the default button.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // A radio group and the held value its buttons set; a button's id is its value.
    struct ChoiceGroup {
        QButtonGroup* buttons = nullptr;
        int32_t SettingsValues::*value = nullptr;
    };
    // A control whose label the first update sets.
    struct Caption {
        QWidget* control;
        const char* text;
    };

    void OnTimer();
    void OnSet();
    void OnChoiceClicked(const ChoiceGroup& group, int value);
    // Values to controls: the held values into the edits and the check marks; the LAN control
    // only when `showAddress`.
    void ShowValues(bool showAddress);
    // Controls to values, the held choices included; nothing after an integer prompt.
    std::optional<SettingsValues> ReadControls();

    CSettingsSession m_session;
    std::unique_ptr<IWindowTimer> m_timer;
    QLineEdit* m_vpi = nullptr;
    QLineEdit* m_vci = nullptr;
    CIpAddressEdit* m_lanPing = nullptr;
    QLineEdit* m_wanPing = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_set = nullptr;
    std::array<ChoiceGroup, 3> m_choices;
    std::vector<Caption> m_captions;
};

}  // namespace xdsl
