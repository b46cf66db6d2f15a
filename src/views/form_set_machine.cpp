/*
 * Binds the controls of the settings form to a CSettingsSession. Link frames go into the session,
 * and when it answers Applied its values are written to the controls; a radio click goes straight
 * into the held values, while the line edits are read when Set is pressed. m_timer drives the
 * session's requests and m_readTimer limits the wait for an answer. The flags m_valuesKnown,
 * m_readingBack and m_gaveUp decide whether Set is enabled and which status text an answer or a
 * timeout brings. OnInitialUpdate starts the first read; a successful OnSet ends in StartReadBack,
 * which starts the next.
 */
#include "views/form_set_machine.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "ui/form_builder.h"
#include "ui/ip_address_edit.h"
#include "ui/program_message.h"
#include "ui/tester_text.h"

namespace xdsl {
namespace {

// The form, in dialog units.
constexpr int kTemplateWidth = 526;
constexpr int kTemplateHeight = 415;

// A text field of the record: at most its width of characters, each printable Latin-1 (one byte
// on the wire). An edit that would break either is refused whole, so that nothing is cut or
// changed behind the user's back, not even in the masked password.
class CFieldValidator final : public QValidator {
  public:
    CFieldValidator(const SettingsField& field, QObject* parent) : QValidator(parent), m_width(field.width) {}

    // Never answers Intermediate, so a refused edit leaves the text as it was. Empty input passes,
    // since neither check fails on it.
    State validate(QString& input, int&) const override {
        if (static_cast<size_t>(input.size()) > m_width) {
            return Invalid;
        }
        for (QChar c : input) {
            if (!IsSettingsTextChar(c.unicode())) {
                return Invalid;
            }
        }
        return Acceptable;
    }

  private:
    size_t m_width;
};

// Keeps a control at least as wide as its text, for labels set after the template's width.
void FitWidth(QWidget* control) {
    // Only the width grows, never shrinks; position and height stay, so a longer label extends to
    // the right.
    if (control->width() < control->sizeHint().width()) {
        control->resize(control->sizeHint().width(), control->height());
    }
}

QString FromLatin1(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

// The timers are only created here; OnInitialUpdate starts them. Their callbacks hold a plain
// `this`, and the timers are members, so they go with the form.
CFormSetMachine::CFormSetMachine(const ViewContext& context, QWidget* parent)
    : CDataWindowForm(context, kTemplateWidth, kTemplateHeight, parent),
      m_timer(context.timers.CreateTimer([this] { OnTimer(); })),
      m_readTimer(context.timers.CreateTimer([this] { OnReadTimeout(); })) {
    CFormBuilder form(Form());
    // The labels marked for the first update start empty, as the template's foreign texts would.
    auto caption = [this](QWidget* control, const char* text) {
        // Returns the control so that the call can wrap the one that creates it. The text pointer
        // is kept until OnInitialUpdate, not copied, so pass a literal.
        m_captions.push_back({control, text});
        return control;
    };
    auto textEdit = [&](int x, int y, int width, int height, const SettingsField& field, const char* name) {
        QLineEdit* edit = form.Edit(x, y, width, height);
        edit->setObjectName(FromLatin1(name));
        edit->setValidator(new CFieldValidator(field, edit));
        return edit;
    };
    auto numberEdit = [&](int x, int y, const char* name) {
        QLineEdit* edit = form.Edit(x, y, 40, 14);
        edit->setObjectName(FromLatin1(name));
        // Accepts an empty text and digits of any length; whether they make a usable number is
        // decided in ReadControls and OnSet.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        return edit;
    };
    auto radio = [&](ChoiceGroup& group, int value, int x, int y, int width, const char* name, const char* text) {
        auto* button = form.Place(new QRadioButton(FromLatin1(text)), x, y, width, 10);
        button->setObjectName(FromLatin1(name));
        FitWidth(button);
        // The setting's value is the button's id: OnChoiceClicked stores the id and ShowValues
        // finds the button by it. A value of -1 could not serve, because Qt replaces that id with
        // one of its own.
        group.buttons->addButton(button, value);
        return button;
    };

    m_status = form.Label(84, 12, 430, 10, QString());
    m_status->setObjectName(QStringLiteral("status"));

    form.GroupBox(84, 31, 289, 38, QStringLiteral("VPI/VCI"));
    form.Label(100, 44, QStringLiteral("VPI"));
    m_vpi = numberEdit(136, 44, "vpi");
    form.Label(195, 45, QStringLiteral("VCI"));
    m_vci = numberEdit(234, 45, "vci");

    form.GroupBox(84, 88, 289, 52, QStringLiteral("Ping"));
    form.Label(91, 102, QStringLiteral("LAN ping"));
    m_lanPing = form.Place(new CIpAddressEdit, 157, 96, 98, 15);
    m_lanPing->setObjectName(QStringLiteral("lanPing"));
    form.Label(90, 120, QStringLiteral("WAN ping"));
    m_wanPing = textEdit(156, 118, 215, 13, kWanPingField, "wanPing");

    caption(form.GroupBox(84, 165, 289, 49), "User/Password");
    caption(form.Label(94, 176), "User name");
    m_userName = textEdit(155, 174, 207, 14, kUserNameField, "userName");
    caption(form.Label(94, 193), "Password");
    m_password = textEdit(155, 191, 207, 14, kPasswordField, "password");
    m_password->setEchoMode(QLineEdit::Password);

    // The groups must exist before radio() adds buttons to them. The lambda keeps a reference to
    // its element, which stays valid because m_choices is an array member. idClicked comes from
    // user clicks, not from setChecked, so ShowValues does not write back into the session.
    for (ChoiceGroup& group : m_choices) {
        group.buttons = new QButtonGroup(this);
        connect(group.buttons, &QButtonGroup::idClicked, this, [this, &group](int id) { OnChoiceClicked(group, id); });
    }
    ChoiceGroup& encapsulation = m_choices[0];
    ChoiceGroup& protocol = m_choices[1];
    ChoiceGroup& mode = m_choices[2];
    encapsulation.value = &SettingsValues::encapsulation;
    protocol.value = &SettingsValues::protocol;
    mode.value = &SettingsValues::xdslMode;

    caption(form.GroupBox(84, 237, 289, 41), "Encapsulation Mode");
    radio(encapsulation, EncapsulationLlc, 110, 255, 25, "llc", "LLC");
    caption(radio(encapsulation, EncapsulationVcmux, 194, 256, 32, "vcmux", ""), "VCMUX");

    caption(form.GroupBox(84, 301, 289, 40), "Protocol Mode");
    radio(protocol, ProtocolPppoa, 112, 319, 38, "pppoa", "PPPoA");
    radio(protocol, ProtocolBridge, 195, 320, 38, "bridge", "Bridge");
    radio(protocol, ProtocolPppoe, 280, 320, 38, "pppoe", "PPPoE");

    caption(form.GroupBox(84, 363, 289, 41), "xDSL Mode");
    radio(mode, XdslModeAnnexM, 110, 378, 44, "annexM", "Annex M");
    caption(radio(mode, XdslModeOther, 196, 378, 32, "other", ""), "Other");
    for (ChoiceGroup& group : m_choices) {
        TabToCheckedButton(group.buttons);
    }

    m_set = form.Button(415, 384, 50, 14, QString(), true);
    m_set->setObjectName(QStringLiteral("set"));
    caption(m_set, "Set");
    connect(m_set, &QPushButton::clicked, this, &CFormSetMachine::OnSet);
}

CFormSetMachine::~CFormSetMachine() = default;

QString CFormSetMachine::StatusText() const {
    return m_status->text();
}

void CFormSetMachine::OnInitialUpdate() {
    m_session.Open();
    m_timer->Start(CSettingsSession::kRequestPeriod);
    m_readTimer->Start(kReadTimeout);
    SetStatus(QString::fromUtf8(kReadingText));
    // With m_valuesKnown and m_gaveUp still at their initial false, this disables Set while the
    // form shows values that did not come from the tester.
    UpdateSetButton();
    ShowValues(true);
    for (const Caption& caption : m_captions) {
        const QString text = FromLatin1(caption.text);
        if (auto* label = qobject_cast<QLabel*>(caption.control)) {
            SetLabelText(label, text);
        } else if (auto* box = qobject_cast<QGroupBox*>(caption.control)) {
            box->setTitle(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(caption.control)) {
            button->setText(text);
            // The size hint depends on the text, so the width is fitted after the text is set.
            FitWidth(button);
        }
    }
}

void CFormSetMachine::OnTimer() {
    m_session.OnTimer();
}

// Ends the wait, not the read. m_readingBack keeps its value, so a late answer still takes the
// right branch in OnSettingsRead, and m_gaveUp alone is enough to enable Set.
void CFormSetMachine::OnReadTimeout() {
    m_readTimer->Stop();
    m_gaveUp = true;
    // The requests go on: settings that come late are still shown (and a read-back compared).
    SetStatus(QString::fromUtf8(m_readingBack ? kNoReadBackText : kUnreadText));
    UpdateSetButton();
}

void CFormSetMachine::SetStatus(const QString& text) {
    m_status->setText(text);
}

void CFormSetMachine::UpdateSetButton() {
    // During a read-back the values are known but m_readingBack holds Set disabled; a timeout then
    // sets m_gaveUp and enables it. After a first read that timed out Set is enabled too, but
    // OnSet asks first.
    m_set->setEnabled((m_valuesKnown && !m_readingBack) || m_gaveUp);
}

void CFormSetMachine::OnLinkFrame(const LinkFrame& frame) {
    // The LAN address is held in its control: a frame that leaves it as it was leaves the control.
    SettingsValues held = m_session.Values();
    held.lanPing = m_lanPing->GetAddress();
    m_session.Hold(held);
    const auto result = m_session.OnFrame(frame.bytes.data(), frame.bytes.size());
    if (result == CSettingsSession::TimerStopped && m_readingBack) {
        // A late answer to the write must not end the requests of the read-back.
        m_session.Open();
        m_session.Hold(held);
        // Returning here skips the check below, so m_timer keeps running for the read-back.
        return;
    }
    if (result == CSettingsSession::Applied) {
        ShowValues(m_session.AddressApplied());
        OnSettingsRead();
    }
    // The session decides when the requests end; the window timer only follows it.
    if (!m_session.TimerRunning()) {
        m_timer->Stop();
    }
}

void CFormSetMachine::OnSettingsRead() {
    m_readTimer->Stop();
    if (m_readingBack) {
        QString names;
        // Names are joined with commas, so two differing fields A and B read "A, B"; no difference
        // leaves the string empty and confirms the write.
        for (const SettingsField* field : SettingsDifferences(m_session.Values(), m_written)) {
            names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + FromLatin1(field->name);
        }
        SetStatus(names.isEmpty() ? FromLatin1(kConfirmedText) : FromLatin1(kDifferText) + names);
    } else {
        SetStatus(QString());
    }
    // m_readingBack is cleared only after the branch above has used it, and UpdateSetButton runs
    // last because it reads all three flags.
    m_valuesKnown = true;
    m_readingBack = false;
    m_gaveUp = false;
    UpdateSetButton();
}

// The choice is held at once because ReadControls takes the choices from the session, not from the
// buttons. `held.*group.value` reads as held.*(group.value).
void CFormSetMachine::OnChoiceClicked(const ChoiceGroup& group, int value) {
    SettingsValues held = m_session.Values();
    held.*group.value = value;
    m_session.Hold(held);
}

void CFormSetMachine::ShowValues(bool showAddress) {
    const SettingsValues& values = m_session.Values();
    m_vpi->setText(QString::number(values.vpi));
    m_vci->setText(QString::number(values.vci));
    if (showAddress) {
        m_lanPing->SetAddress(values.lanPing);
    }
    for (QLineEdit* edit : {m_wanPing, m_userName, m_password}) {
        const std::string& text = edit == m_wanPing    ? values.wanPing
                                  : edit == m_userName ? values.userName
                                                       : values.password;
        edit->setText(TesterText(text));
        // setText leaves the cursor at the end; moving it to the start shows the beginning of a
        // text longer than its box.
        edit->setCursorPosition(0);
    }
    // A choice outside the group's values (a protocol of 0) leaves the check marks as they are.
    for (const ChoiceGroup& group : m_choices) {
        if (QAbstractButton* button = group.buttons->button(values.*group.value)) {
            button->setChecked(true);
        }
    }
}

std::optional<SettingsValues> CFormSetMachine::ReadControls() {
    // Starting from the held values brings in the radio choices, which no code below reads from
    // the controls.
    SettingsValues values = m_session.Values();
    for (QLineEdit* edit : {m_vpi, m_vci}) {
        // VPI is checked before VCI and the first failure ends the call, so one Set raises one
        // integer prompt. Ranges are not checked here.
        std::optional<int32_t> number = ParseSettingsInteger(TesterBytes(edit->text()));
        if (!number) {
            ShowIntegerPrompt(this, edit == m_vpi ? "VPI" : "VCI");
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            return std::nullopt;
        }
        (edit == m_vpi ? values.vpi : values.vci) = *number;
    }
    values.lanPing = m_lanPing->GetAddress();
    values.wanPing = TesterBytes(m_wanPing->text());
    values.userName = TesterBytes(m_userName->text());
    values.password = TesterBytes(m_password->text());
    return values;
}

bool CFormSetMachine::ConfirmUnreadWrite() {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kProgramCaption), FromLatin1(kUnreadQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Enter on the open box must not overwrite unread settings; anything but Yes counts as a
    // refusal.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void CFormSetMachine::OnSet() {
    if (!m_valuesKnown && !ConfirmUnreadWrite()) {
        return;
    }
    std::optional<SettingsValues> values = ReadControls();
    if (!values) {
        return;
    }
    const CSettingsSession::SetResult result = m_session.Set(*values);
    if (result.message) {
        ShowProgramMessage(this, TesterText(*result.message));
        // A number out of range is mended in its own box.
        if (QLineEdit* field = !IsVpiInRange(values->vpi) ? m_vpi : !IsVciInRange(values->vci) ? m_vci : nullptr) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
        return;
    }
    // Taken before the handshake box runs, so that a frame handled meanwhile cannot change what
    // the read-back is compared with.
    m_written = SettingsAsStored(m_session.Values());
    // The tester restarts its modem with the new settings; the box waits until it is back. Then
    // the settings are read back to show that the tester holds what was written.
    QPointer<CFormSetMachine> alive(this);
    Context().frame.RunHandshakeDialog();
    // The form may be destroyed while the box is open; the QPointer is then null and no member may
    // be touched.
    if (alive) {
        StartReadBack();
    }
}

void CFormSetMachine::StartReadBack() {
    const SettingsValues held = m_session.Values();
    m_session.Open();
    m_session.Hold(held);
    // The form now shows what was written, so a Set after a read-back that timed out does not ask
    // for confirmation.
    m_valuesKnown = true;
    m_readingBack = true;
    m_gaveUp = false;
    SetStatus(QString::fromUtf8(kReadingBackText));
    UpdateSetButton();
    // Sends the first request now instead of one period later; it has to follow Open, which starts
    // the session's new read.
    m_session.OnTimer();
    m_timer->Start(CSettingsSession::kRequestPeriod);
    m_readTimer->Start(kReadTimeout);
}

void CFormSetMachine::keyPressEvent(QKeyEvent* event) {
    // click() takes the same path as the mouse. While Set is disabled the key goes on to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_set->isEnabled()) {
        m_set->click();
        return;
    }
    CDataWindowForm::keyPressEvent(event);
}

}  // namespace xdsl
