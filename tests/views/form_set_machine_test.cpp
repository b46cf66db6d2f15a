// The settings view in-process (what the form shows, what its edits take, what Set says and
// sends, Set held back until the tester's settings came) and its round trip through the simulated
// tester over a pseudo-terminal: a late or missing answer, read, Set, the tester's
// acknowledgement, the handshake, the read-back that confirms the write or names what differs,
// and the settings read by a new view.
#include "views/form_set_machine.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "app/gui_helpers.h"
#include "app/modem_init_dlg.h"
#include "link/link_events.h"
#include "link/link_messages.h"
#include "link/link_threads.h"
#include "platform/window_registry.h"
#include "support/link_state_seam.h"
#include "support/manual_clock.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "ui/ip_address_edit.h"
#include "view_fixture.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

const Bytes kReadRequest{0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E};

// A settings answer of the tester holding `values`, changed by `change` (frame offsets).
Bytes Answer(const SettingsValues& values, void (*change)(Bytes&) = nullptr) {
    const auto frame = BuildSettingsWrite(EncodeSettingsRecord(values));
    Bytes answer(frame.begin(), frame.end());
    answer[3] = 1;  // a read answer
    if (change) {
        change(answer);
    }
    return answer;
}

SettingsValues TesterValues() {
    SettingsValues v;
    v.vpi = 8;
    v.vci = 35;
    v.lanPing = {10, 0, 0, 1};
    v.wanPing = "isp.example";
    v.userName = "tech01";
    v.password = "line4test";
    v.encapsulation = EncapsulationVcmux;
    v.xdslMode = XdslModeOther;
    v.protocol = ProtocolBridge;
    return v;
}

// Types `text` into `widget` one character at a time, as a keyboard with these keys would.
void TypeKeys(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class FormSetMachineTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        m_view = std::make_unique<CFormSetMachine>(m_context);
        // What the Set before the handshake box queued.
        m_frame.SetOnHandshake([this] { m_written = Pending(); });
    }
    void TearDown() override {
        m_view.reset();
        ViewTest::TearDown();
    }
    template <typename T = QLineEdit>
    T* Control(const char* name) const {
        T* control = m_view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString Text(const char* name) const { return Control(name)->text(); }
    bool Checked(const char* name) const { return Control<QRadioButton>(name)->isChecked(); }
    CIpAddressEdit* LanPing() const { return Control<CIpAddressEdit>("lanPing"); }
    void Deliver(const Bytes& frame) { DeliverLinkFrame(m_view->Window(), frame); }
    // Fills the form with what a user would type for a Set that passes.
    void Type(const char* vpi, const char* vci, const char* user = "u", const char* password = "p") {
        Control("vpi")->setText(QString::fromLatin1(vpi));
        Control("vci")->setText(QString::fromLatin1(vci));
        Control("userName")->setText(QString::fromLatin1(user));
        Control("password")->setText(QString::fromLatin1(password));
    }
    void PressSet() { Control<QPushButton>("set")->click(); }
    bool SetEnabled() const { return Control<QPushButton>("set")->isEnabled(); }
    Bytes Pending() const {
        auto frame = m_view->Session().PendingFrame();
        return Bytes(frame.begin(), frame.end());
    }

    std::unique_ptr<CFormSetMachine> m_view;
    Bytes m_written;
};

TEST_F(FormSetMachineTest, OpeningShowsAFreshFormInEnglishAndAsksAtTheFirstTick) {
    EXPECT_EQ(Control<QPushButton>("set")->text(), "");  // relabelled at the first update
    test::SetLinkReady(1);
    m_view->show();

    EXPECT_EQ(Text("vpi"), "0");
    EXPECT_EQ(Text("vci"), "0");
    EXPECT_FALSE(LanPing()->IsBlank());
    EXPECT_EQ(LanPing()->GetAddress(), (CIpAddressEdit::Address{0, 0, 0, 0}));
    for (const char* name : {"wanPing", "userName", "password"}) {
        EXPECT_TRUE(Text(name).isEmpty()) << name;
    }
    for (const char* name : {"llc", "pppoa", "annexM"}) {
        EXPECT_TRUE(Checked(name)) << name;
    }
    for (const char* name : {"vcmux", "bridge", "pppoe", "other"}) {
        EXPECT_FALSE(Checked(name)) << name;
    }
    EXPECT_EQ(Control("password")->echoMode(), QLineEdit::Password);
    auto* set = Control<QPushButton>("set");
    EXPECT_EQ(set->text(), "Set");
    EXPECT_TRUE(set->isDefault());
    std::set<QString> texts;
    for (QGroupBox* box : m_view->findChildren<QGroupBox*>()) {
        texts.insert(box->title());
    }
    for (QLabel* label : m_view->findChildren<QLabel*>()) {
        texts.insert(label->text());
    }
    for (QRadioButton* radio : m_view->findChildren<QRadioButton*>()) {
        texts.insert(radio->text());
        EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
    }
    texts.erase(QStringLiteral("."));  // the IP control's dots
    const std::set<QString> expected = {"VPI/VCI",
                                        "VPI",
                                        "VCI",
                                        "Ping",
                                        "LAN ping",
                                        "WAN ping",
                                        "User/Password",
                                        "User name",
                                        "Password",
                                        "LLC",
                                        "VCMUX",
                                        "PPPoA",
                                        "Protocol Mode",
                                        "Bridge",
                                        "PPPoE",
                                        "xDSL Mode",
                                        "Annex M",
                                        "Other",
                                        "Encapsulation Mode",
                                        QString::fromUtf8("Reading the tester's settings…")};
    EXPECT_EQ(texts, expected);

    m_timers.Advance(2999ms);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    m_timers.Advance(1ms);
    EXPECT_EQ(Link().SendQueueCount(), 1u);
    EXPECT_EQ(Pending(), kReadRequest);
}

TEST_F(FormSetMachineTest, AnswerFillsTheFormAndEndsTheRequests) {
    m_view->show();
    test::SetLinkReady(1);
    Deliver(Answer(TesterValues()));
    EXPECT_EQ(Text("vpi"), "8");
    EXPECT_EQ(Text("vci"), "35");
    EXPECT_EQ(LanPing()->GetAddress(), (CIpAddressEdit::Address{10, 0, 0, 1}));
    EXPECT_EQ(Text("wanPing"), "isp.example");
    EXPECT_EQ(Text("userName"), "tech01");
    EXPECT_EQ(Text("password"), "line4test");
    EXPECT_TRUE(Checked("vcmux"));
    EXPECT_TRUE(Checked("other"));
    EXPECT_TRUE(Checked("bridge"));
    EXPECT_EQ(m_timers.ActiveCount(), 0);
    m_timers.Advance(9s);
    EXPECT_EQ(Link().SendQueueCount(), 0u);

    // Latin-1 bytes from the tester show one byte per character.
    SettingsValues latin1 = TesterValues();
    latin1.userName = "J\xFCrgen";
    Deliver(Answer(latin1));
    EXPECT_EQ(Text("userName"), QString::fromUtf8("Jürgen"));
}

TEST_F(FormSetMachineTest, AddressAndChoicesTheAnswerLeavesStayAsTheUserLeftThem) {
    m_view->show();
    LanPing()->SetAddress({172, 16, 0, 1});  // typed before the answer came
    // A LAN text of three parts and a protocol outside 1 to 3.
    Deliver(Answer(TesterValues(), [](Bytes& f) {
        const char lan[15] = {'1', '0', '.', '0', '.', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        std::copy(std::begin(lan), std::end(lan), f.begin() + 14);
        f[99] = 0;
    }));
    EXPECT_EQ(Text("vci"), "35");  // the rest of the frame applied
    EXPECT_EQ(LanPing()->GetAddress(), (CIpAddressEdit::Address{172, 16, 0, 1}));
    EXPECT_TRUE(Checked("pppoa"));  // as it was
    PressSet();
    ASSERT_EQ(m_written.size(), 104u);
    EXPECT_EQ(m_written[99], 0);  // the held protocol goes back as it came
    EXPECT_EQ(std::string(m_written.begin() + 14, m_written.begin() + 29), "172.16.0.1     ");

    // Clicking the button that already shows checked chooses it.
    Deliver(Answer(TesterValues()));  // the read-back
    Control<QRadioButton>("bridge")->click();
    Control<QRadioButton>("pppoa")->click();
    PressSet();
    EXPECT_EQ(m_written.at(99), 1);
    EXPECT_EQ(m_frame.Handshakes(), 2);
}

TEST_F(FormSetMachineTest, AWholeAddressReceivedIsShownEvenInAClearedControl) {
    m_view->show();
    Deliver(Answer(TesterValues()));
    // The same address again, then 0.0.0.0 (what a cleared control also reads as).
    for (CIpAddressEdit::Address address :
         {CIpAddressEdit::Address{10, 0, 0, 1}, CIpAddressEdit::Address{0, 0, 0, 0}}) {
        SCOPED_TRACE(int(address[0]));
        LanPing()->Clear();
        ASSERT_TRUE(LanPing()->IsBlank());
        SettingsValues values = TesterValues();
        values.lanPing = address;
        Deliver(Answer(values));
        EXPECT_FALSE(LanPing()->IsBlank());
        EXPECT_EQ(LanPing()->GetAddress(), address);
    }
}

TEST_F(FormSetMachineTest, RadioClicksSetTheHeldValuesAtOnce) {
    m_view->show();
    Deliver(Answer(TesterValues()));
    Type("8", "35");
    struct Case {
        const char* clicked[3];
        uint8_t encapsulation;
        uint8_t mode;
        uint8_t protocol;
    };
    const Case cases[] = {
        {{"vcmux", "other", "bridge"}, 2, 2, 2},
        {{"llc", "annexM", "pppoe"}, 1, 1, 3},
        {{"vcmux", "annexM", "pppoa"}, 2, 1, 1},
    };
    for (const Case& c : cases) {
        for (const char* name : c.clicked) {
            Control<QRadioButton>(name)->click();
            EXPECT_TRUE(Checked(name)) << name;
        }
        PressSet();
        ASSERT_EQ(m_written.size(), 104u);
        EXPECT_EQ(m_written[47], c.encapsulation);
        EXPECT_EQ(m_written[48], c.mode);
        EXPECT_EQ(m_written[99], c.protocol);
        Deliver(Answer(TesterValues()));  // the read-back, which shows the tester's choices
    }
}

TEST_F(FormSetMachineTest, TextEditsTakeOnlyPrintableLatin1UpToTheirFieldWidth) {
    m_view->show();
    struct Case {
        const char* name;
        int width;
    };
    for (const Case& c : {Case{"wanPing", 18}, Case{"userName", 25}, Case{"password", 25}}) {
        SCOPED_TRACE(c.name);
        QLineEdit* edit = Control(c.name);
        edit->clear();
        TypeKeys(edit, QString(c.width + 5, u'x'));
        EXPECT_EQ(edit->text(), QString(c.width, u'x'));

        edit->clear();
        TypeKeys(edit, QString::fromUtf8("Jü€r\u00A0g"));  // the euro sign is not Latin-1
        EXPECT_EQ(edit->text(), QString::fromUtf8("Jür\u00A0g"));

        // A paste that does not fit is refused whole rather than cut.
        for (const QString& pasted :
             {QString(c.width + 1, u'p'), QString::fromUtf8("pass€word"), QStringLiteral("pass\tword")}) {
            edit->setText(QStringLiteral("ab"));
            edit->end(false);
            QApplication::clipboard()->setText(pasted);
            edit->paste();
            EXPECT_EQ(edit->text(), "ab") << pasted.toStdString();
        }
        QApplication::clipboard()->setText(QString(c.width - 2, u'p'));
        edit->paste();
        EXPECT_EQ(edit->text().size(), c.width);
    }
    // The number boxes take digits only.
    QLineEdit* vpi = Control("vpi");
    vpi->clear();
    TypeKeys(vpi, QStringLiteral("-1a2 3"));
    EXPECT_EQ(vpi->text(), "123");
}

TEST_F(FormSetMachineTest, RefusedSetShowsWhyInTheProgramsBoxAndSendsNothing) {
    m_view->show();
    test::SetLinkReady(1);
    Deliver(Answer(TesterValues()));
    struct Case {
        const char* vpi;
        const char* vci;
        const char* user;
        const char* message;
        const char* focus;   // the field to mend, or nullptr
        bool integerPrompt;  // the forms' standard prompt: the application's name and a warning icon
    };
    const Case cases[] = {
        {"", "35", "u", "VPI: Please enter an integer.", "vpi", true},
        {"8", "", "u", "VCI: Please enter an integer.", "vci", true},
        {"8", "65537", "u", "VCI must be a whole number from 0 to 65536.", "vci", false},
        {"1000", "35", "u", "VPI must be a whole number from 0 to 999.", "vpi", false},
        {"8", "99999999999", "u", "VCI must be a whole number from 0 to 65536.", "vci", false},
        {"1000", "35", " ", "VPI must be a whole number from 0 to 999.", "vpi", false},  // the range is checked first
        {"8", "35", "   ", "Input User Name/Password ", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Type(c.vpi, c.vci, c.user);
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::Critical;
        qsizetype buttons = 0;
        QWidget* owner = nullptr;
        CModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons().size();
            owner = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        PressSet();
        EXPECT_EQ(text, QString::fromLatin1(c.message));
        EXPECT_EQ(caption,
                  c.integerPrompt ? "Varnel xDSL Test Management Software " : "Varnel xDSL Test Management Software");
        EXPECT_EQ(icon, c.integerPrompt ? QMessageBox::Warning : QMessageBox::NoIcon);
        EXPECT_EQ(buttons, 1);
        EXPECT_EQ(owner, m_view.get());
        EXPECT_TRUE(Pending().empty());
        if (c.focus != nullptr) {
            QWidget* field = m_view->findChild<QLineEdit*>(QString::fromLatin1(c.focus));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(m_view->focusWidget(), field);
        }
    }
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    EXPECT_EQ(m_frame.Handshakes(), 0);
}

TEST_F(FormSetMachineTest, SetSendsTheFormAtOnceAndRunsTheHandshakeEvenWhenNotReady) {
    m_view->show();
    test::SetLinkReady(1);
    Deliver(Answer(TesterValues()));
    Type("8", "35", " J\xFCrgen ", "line4test");
    LanPing()->SetAddress({192, 168, 1, 1});
    Control("wanPing")->setText(QStringLiteral("www.example.com"));
    size_t queuedAtHandshake = 0;
    Bytes frame;
    m_frame.SetOnHandshake([&] {
        queuedAtHandshake = Link().SendQueueCount();
        frame = Pending();
    });
    PressSet();
    EXPECT_EQ(queuedAtHandshake, 1u);  // queued before the box opened
    EXPECT_EQ(m_frame.Handshakes(), 1);
    ASSERT_EQ(frame.size(), 104u);
    EXPECT_EQ(std::string(frame.begin() + 6, frame.begin() + 47), "  8   35192.168.1.1    www.example.com   ");
    EXPECT_EQ(std::string(frame.begin() + 49, frame.begin() + 56), "J\xFCrgen ");

    Deliver(Answer(TesterValues()));  // the read-back
    test::SetLinkReady(0);
    Link().ClearSendQueue();
    // Enter in an edit presses the default button.
    QTest::keyClick(Control("vci"), Qt::Key_Return);
    EXPECT_EQ(m_frame.Handshakes(), 2);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
}

TEST_F(FormSetMachineTest, SetWaitsForTheTestersSettingsAndAfterTheTimeOutAsksBeforeWriting) {
    m_view->show();
    test::SetLinkReady(1);
    EXPECT_EQ(m_view->StatusText(), QString::fromUtf8("Reading the tester's settings…"));
    EXPECT_FALSE(SetEnabled());
    Type("8", "35");
    QTest::keyClick(Control("vci"), Qt::Key_Return);
    EXPECT_EQ(m_frame.Handshakes(), 0);
    m_timers.Advance(CFormSetMachine::kReadTimeout - 1ms);
    EXPECT_FALSE(SetEnabled());
    m_timers.Advance(1ms);
    EXPECT_EQ(m_view->StatusText(), "The tester's settings could not be read within 15 s.");
    EXPECT_TRUE(SetEnabled());

    for (auto [button, handshakes] : {std::pair{QMessageBox::No, 0}, std::pair{QMessageBox::Yes, 1}}) {
        CMessageBoxAnswer answer(button);
        PressSet();
        EXPECT_EQ(answer.Seen().text,
                  "The tester's settings could not be read. Set writes the values shown over them. Continue?");
        EXPECT_EQ(answer.Seen().caption, "Varnel xDSL Test Management Software");
        EXPECT_EQ(answer.Seen().owner, m_view.get());
        EXPECT_EQ(m_frame.Handshakes(), handshakes);
    }
    ASSERT_EQ(m_written.size(), 104u);
    EXPECT_EQ(std::string(m_written.begin() + 6, m_written.begin() + 14), "  8   35");
    EXPECT_EQ(m_view->StatusText(), QString::fromUtf8("Reading the settings back…"));
    EXPECT_FALSE(SetEnabled());
}

TEST_F(FormSetMachineTest, SettingsThatComeAfterTheTimeOutAreShownAndSetNoLongerAsks) {
    m_view->show();
    test::SetLinkReady(1);
    m_timers.Advance(CFormSetMachine::kReadTimeout);
    Deliver(Answer(TesterValues()));
    EXPECT_EQ(Text("vci"), "35");
    EXPECT_EQ(m_view->StatusText(), "");
    CMessageBoxAnswer answer(QMessageBox::No);
    PressSet();
    EXPECT_EQ(m_frame.Handshakes(), 1);
    EXPECT_FALSE(answer.Seen().shown);
}

TEST_F(FormSetMachineTest, ReadBackConfirmsTheWriteOrNamesTheFieldsThatDifferButNoValue) {
    m_view->show();
    test::SetLinkReady(1);
    const Bytes writeAcknowledged{0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xEB, 0x0D, 0x3E};
    struct Case {
        void (*change)(SettingsValues&);
        const char* status;
    };
    const Case cases[] = {
        {[](SettingsValues&) {}, "Settings written and confirmed"},
        {[](SettingsValues& v) { v.wanPing = "isp_example"; },
         "The tester holds other settings than were written: WAN ping"},
        {[](SettingsValues& v) {
             v.vci = 36;
             v.protocol = ProtocolPppoe;
             v.password = "0ther pw";
         },
         "The tester holds other settings than were written: VCI, Protocol, Password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Deliver(Answer(TesterValues()));
        PressSet();
        EXPECT_FALSE(SetEnabled());
        // The tester's acknowledgement may come after the box: the read-back still asks.
        Deliver(writeAcknowledged);
        EXPECT_EQ(Pending(), kReadRequest);
        m_timers.Advance(3s);
        EXPECT_EQ(m_view->StatusText(), QString::fromUtf8("Reading the settings back…"));
        SettingsValues stored = TesterValues();
        c.change(stored);
        Deliver(Answer(stored));
        EXPECT_EQ(m_view->StatusText(), c.status);
        EXPECT_TRUE(SetEnabled());
        EXPECT_EQ(Text("vci"), QString::number(stored.vci));  // the form shows what the tester holds
    }
    // No answer to the read-back.
    PressSet();
    m_timers.Advance(CFormSetMachine::kReadTimeout);
    EXPECT_EQ(m_view->StatusText(), "The settings were written, but the tester did not send them back within 15 s.");
    EXPECT_TRUE(SetEnabled());
}

#ifdef XDSLTM_SIM_PATH

class SettingsRoundTripTest : public FormSetMachineTest {
  protected:
    // Starts the tester with `args` and connects the link to it, ready. The tester outlives the
    // test's disconnect (one that vanished under an open port would raise an error box).
    void Connect(const std::vector<std::string>& args = {}) {
        m_sim = std::make_unique<CSimProcess>(args);
        ASSERT_TRUE(m_sim->Ok());
        ASSERT_TRUE(StartLinkThreads());
        ASSERT_TRUE(OpenLinkPort(m_sim->Device()));
        test::SetLinkReady(1);
    }
    // A new view, as the Set command opens it, with the tester's settings shown.
    void OpenAndRead() {
        m_view = std::make_unique<CFormSetMachine>(m_context);
        m_view->show();
        m_timers.Advance(3s);
        ASSERT_TRUE(WaitUntil([&] { return m_view->Session().GetState() == CSettingsSession::Shown; }, 10s));
    }
    // The handshake box of the main frame on a clock that jumps to its next request whenever the
    // previous one has left, so that the tester's restart takes no real seconds.
    void RunHandshakeBox() {
        CManualClock clock;
        CModemInitDlg box(nullptr, clock);
        QTimer pace;
        QObject::connect(&pace, &QTimer::timeout, [&] {
            if (Link().SendQueueCount() == 0) {
                clock.Advance(CHandshake::kRequestPeriod);
            }
        });
        pace.start(20);
        box.exec();
        m_handshake = box.Handshake().GetState();
    }

    CHandshake::State m_handshake = CHandshake::Waiting;
    std::unique_ptr<CSimProcess> m_sim;
};

// A tester whose user name and password hold ">": its answers are shown whole, also after a write
// that puts ">" into both.
TEST_F(SettingsRoundTripTest, EndMarksInsideTheTextsAreShownWhole) {
    CSimProcess sim({"--marks-inside"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(sim.Device()));
    test::SetLinkReady(1);

    OpenAndRead();
    EXPECT_EQ(Text("userName"), "tech>01@dsl.example");
    EXPECT_EQ(Text("password"), "line>4test>");

    Type("8", "35", "a>b>c", ">pw>");
    m_frame.SetOnHandshake([&] { RunHandshakeBox(); });
    PressSet();
    EXPECT_EQ(m_handshake, CHandshake::Done);
    OpenAndRead();
    EXPECT_EQ(Text("userName"), "a>b>c");
    EXPECT_EQ(Text("password"), ">pw>");
    // Before the tester goes with the end of the test: no lost-tester box is left for a later test.
    Link().Disconnect();
}

TEST_F(SettingsRoundTripTest, SetIsAcknowledgedAndReadBackAfterTheHandshake) {
    Connect();

    OpenAndRead();
    EXPECT_EQ(Text("vpi"), "8");
    EXPECT_EQ(Text("vci"), "35");
    EXPECT_EQ(LanPing()->GetAddress(), (CIpAddressEdit::Address{192, 168, 1, 1}));
    EXPECT_EQ(Text("wanPing"), "www.example.com");
    EXPECT_EQ(Text("userName"), "tech01@dsl.example");
    EXPECT_EQ(Text("password"), "line4test");
    EXPECT_TRUE(Checked("llc"));
    EXPECT_TRUE(Checked("other"));
    EXPECT_TRUE(Checked("pppoe"));

    Type("0", "100", "J\xFCrgen", "n3w pass");
    LanPing()->SetAddress({10, 1, 2, 3});
    Control("wanPing")->setText(QStringLiteral("gw.example.net"));
    for (const char* name : {"vcmux", "annexM", "bridge"}) {
        Control<QRadioButton>(name)->click();
    }
    m_frame.SetOnHandshake([&] { RunHandshakeBox(); });
    PressSet();
    EXPECT_EQ(m_handshake, CHandshake::Done);
    // Read back at once after the box, without a tick of timer 1.
    EXPECT_TRUE(WaitUntil([&] { return m_view->StatusText() == "Settings written and confirmed"; }, 10s))
        << m_view->StatusText().toStdString();
    EXPECT_FALSE(m_view->Session().TimerRunning());

    OpenAndRead();
    EXPECT_EQ(Text("vpi"), "0");
    EXPECT_EQ(Text("vci"), "100");
    EXPECT_EQ(LanPing()->GetAddress(), (CIpAddressEdit::Address{10, 1, 2, 3}));
    EXPECT_EQ(Text("wanPing"), "gw.example.net");
    EXPECT_EQ(Text("userName"), QString::fromUtf8("Jürgen"));
    EXPECT_EQ(Text("password"), "n3w pass");
    EXPECT_TRUE(Checked("vcmux"));
    EXPECT_TRUE(Checked("annexM"));
    EXPECT_TRUE(Checked("bridge"));
}

TEST_F(SettingsRoundTripTest, ReadBackNamesAFieldTheTesterStoredOtherwise) {
    Connect();
    OpenAndRead();
    // The tester keeps no end mark in its settings: it stores "_" instead.
    Control("wanPing")->setText(QStringLiteral("gw>example"));
    m_frame.SetOnHandshake([&] { RunHandshakeBox(); });
    PressSet();
    EXPECT_TRUE(WaitUntil([&] { return m_view->Session().GetState() == CSettingsSession::Shown; }, 10s));
    EXPECT_EQ(m_view->StatusText(), "The tester holds other settings than were written: WAN ping");
    EXPECT_EQ(Text("wanPing"), "gw_example");
}

TEST_F(SettingsRoundTripTest, LateSettingsKeepSetDisabledUntilTheyArrive) {
    Connect({"--late-settings", "2"});
    m_view->show();
    for (int request = 1; request <= 2; ++request) {
        m_timers.Advance(3s);
        ASSERT_TRUE(WaitUntil([&] { return Link().SendQueueCount() == 0; }, 5s));
        EXPECT_FALSE(SetEnabled()) << request;
    }
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return SetEnabled(); }, 10s));
    EXPECT_EQ(m_view->StatusText(), "");
    EXPECT_EQ(Text("vci"), "35");
}

TEST_F(SettingsRoundTripTest, SettingsNeverReadAreWrittenOnlyAfterTheQuestion) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string log = folder.File("sim.log");
    Connect({"--never-answer-settings", "--log", log});
    m_view->show();
    m_timers.Advance(CFormSetMachine::kReadTimeout);
    EXPECT_EQ(m_view->StatusText(), "The tester's settings could not be read within 15 s.");
    Type("8", "77");
    m_frame.SetOnHandshake([&] { RunHandshakeBox(); });
    CMessageBoxAnswer answer(QMessageBox::Yes);
    PressSet();
    EXPECT_TRUE(answer.Seen().shown);
    EXPECT_EQ(m_handshake, CHandshake::Done);
    m_timers.Advance(CFormSetMachine::kReadTimeout);
    EXPECT_EQ(m_view->StatusText(), "The settings were written, but the tester did not send them back within 15 s.");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("EV SETTINGS   8   77"), std::string::npos) << text;
}

#endif

// From the keyboard: Tab enters each choice group at its checked button and leaves it for the next
// group, Backtab the same way back, and the arrow keys move the choice within a group.
TEST_F(FormSetMachineTest, TabEntersEachChoiceGroupAtItsCheckedButtonAndArrowsMoveTheChoice) {
    m_view->show();
    QApplication::setActiveWindow(m_view.get());
    Deliver(Answer(TesterValues()));  // VCMUX, Bridge, Other
    auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return focusName();
    };
    Control("password")->setFocus();
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        seen << press(Qt::Key_Tab);
    }
    EXPECT_EQ(seen, (QStringList{"vcmux", "bridge", "other", "set"}));
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        seen << press(Qt::Key_Backtab, Qt::ShiftModifier);
    }
    EXPECT_EQ(seen, (QStringList{"other", "bridge", "vcmux"}));

    EXPECT_EQ(press(Qt::Key_Left), "llc");
    EXPECT_TRUE(Checked("llc"));
    press(Qt::Key_Tab);
    EXPECT_EQ(press(Qt::Key_Right), "pppoe");
    EXPECT_TRUE(Checked("pppoe"));
    EXPECT_FALSE(Checked("bridge"));
    // The choice made by key is the one Set writes.
    Type("8", "35");
    PressSet();
    ASSERT_EQ(m_written.size(), 104u);
    EXPECT_EQ(m_written[47], 1);  // LLC
    EXPECT_EQ(m_written[99], 3);  // PPPoE
}

}  // namespace
}  // namespace xdsl::test
