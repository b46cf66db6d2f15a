// CFormSetMachine: the settings view. It asks the tester for its connection settings every 3 s
// until they arrive, shows them in its form (VPI/VCI, the LAN and WAN ping targets, the PPP user
// name and masked password, and the encapsulation, protocol and xDSL mode radio groups), and on
// Set checks the form, sends the settings frame and runs the main frame's handshake box while
// the tester applies them. The rules live in CSettingsSession; this class binds them to the
// controls. The text edits take at most their field's width of printable Latin-1 characters.
// Until the tester's settings have arrived Set is disabled and a status line says they are being
// read; after kReadTimeout without them Set writes the form only once the user has confirmed it.
// After a Set and the handshake the view reads the settings back and its status line says whether
// the tester holds what was written, naming the fields that differ (never a value).
// Created by the view factory inside a child frame; UI thread only. A refused Set shows its
// reason in a message box with the program's caption; the password shows nowhere but masked.
#pragma once

#include <QString>
#include <array>
#include <chrono>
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
    // How long a read (at opening, or back after a Set) waits for the tester's settings.
    static constexpr std::chrono::milliseconds kReadTimeout{15000};
    static constexpr const char* kReadingText = "Reading the tester's settings\u2026";
    static constexpr const char* kUnreadText = "The tester's settings could not be read within 15 s.";
    static constexpr const char* kUnreadQuestion =
        "The tester's settings could not be read. Set writes the values shown over them. Continue?";
    static constexpr const char* kReadingBackText = "Reading the settings back\u2026";
    static constexpr const char* kConfirmedText = "Settings written and confirmed";
    static constexpr const char* kDifferText = "The tester holds other settings than were written: ";
    static constexpr const char* kNoReadBackText =
        "The settings were written, but the tester did not send them back within 15 s.";

    explicit CFormSetMachine(const ViewContext& context, QWidget* parent = nullptr);
    ~CFormSetMachine() override;

    const CSettingsSession& Session() const { return m_session; }
    // The status line above the form (UTF-8 texts above; empty once settings were read).
    QString StatusText() const;

  protected:
    void OnInitialUpdate() override;
    void OnLinkFrame(const LinkFrame& frame) override;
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
    void OnReadTimeout();
    void OnSet();
    // Asks whether a Set may write over settings that were never read; true to go on.
    bool ConfirmUnreadWrite();
    // After a Set and its handshake: the settings are asked for again, the first request at once.
    void StartReadBack();
    // The tester's settings arrived: the read-back compared with what was written, Set enabled.
    void OnSettingsRead();
    void SetStatus(const QString& text);
    void UpdateSetButton();
    void OnChoiceClicked(const ChoiceGroup& group, int value);
    // Values to controls: the held values into the edits and the check marks; the LAN control
    // only when `showAddress`.
    void ShowValues(bool showAddress);
    // Controls to values, the held choices included; nothing after an integer prompt.
    std::optional<SettingsValues> ReadControls();

    CSettingsSession m_session;
    std::unique_ptr<IWindowTimer> m_timer;
    // Runs while a read waits for its answer; at kReadTimeout the read is given up.
    std::unique_ptr<IWindowTimer> m_readTimer;
    bool m_valuesKnown = false;  // the form holds the tester's settings, or what was written to it
    bool m_readingBack = false;  // a read-back after a Set waits for its answer
    bool m_gaveUp = false;       // the current read passed kReadTimeout without an answer
    SettingsValues m_written;    // what the last Set wrote, as the tester stores it
    QLabel* m_status = nullptr;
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
