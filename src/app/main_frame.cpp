#include "app/main_frame.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "app/about_dlg.h"
#include "app/app_icons.h"
#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/history_service.h"
#include "app/modem_init_dlg.h"
#include "app/port_select_dlg.h"
#include "app/preferences_dlg.h"
#include "app/profile_menu.h"
#include "app/view_factory.h"
#include "browser/upload_record_dlg.h"
#include "link/link_manager.h"
#include "link/link_threads.h"
#include "platform/port_open_error.h"
#include "ui/data_window.h"
#include "views/form_history.h"

// The pictures live in a static library, whose resources must be registered by hand.
static void InitResources() {
    Q_INIT_RESOURCE(xdsltm);
}

namespace xdsl {
namespace {

// Status-bar prompt, then tool tip, separated by a line feed.
const std::map<int, const char*> kPrompts = {
    {kCmdPhysicalInfo, "show physical info\nphysical info"},
    {kCmdChannelBits, "show channel bits chart\nchannel bits"},
    {kCmdConnect, "connect \nconnect"},
    {kCmdDisconnect, "disconnect\ndisconnect"},
    {kCmdFileBrowse, "file browse\nfile browse"},
    {kCmdSet, "set\nset"},
    {kCmdAppAbout, "Version Copyright..\nAbout"},
    {kCmdAppExit, "Exit\nexit"},
    {kCmdViewToolBar, "show or hide the toolbar\ntoolbar"},
    {kCmdViewStatusBar, "show or hide status bar\nstatus bar"},
    {kCmdHistory, "show the line history over time\nline history"},
    {kCmdRecordHistory, "keep every statistics poll in the line history\nrecord line history"},
    {kCmdExport, "export the line history shown as CSV\nexport"},
    {kCmdPreferences, "how many days of line history to keep\npreferences"},
};

// The texts of the link pane; the port name follows the first and the last.
constexpr const char* kIdlePrompt = " Idle";
constexpr const char* kLinkIdle = "Not connected";
constexpr const char* kLinkOpening = "Connecting to ";
constexpr const char* kLinkWaiting = "Connected, waiting for the tester";
constexpr const char* kLinkReady = "Tester ready on ";
// The most the link pane takes, in average character widths.
constexpr int kLinkPaneChars = 60;

}  // namespace

CMainFrame::CMainFrame(IClock& clock, ITimerSource& timers, const std::string& historyPath)
    : m_clock(clock),
      m_timers(timers),
      m_exitQuestion(QStringLiteral("Are you sure to exit?")),
      m_portError(QStringLiteral("Bad serial port")),
      m_mdiArea(new QMdiArea(this)),
      m_history(std::make_unique<CHistoryService>(historyPath)) {
    InitResources();
    setCentralWidget(m_mdiArea);
    setWindowIcon(ProgramIcon());
    StartKeepAliveThread();

    AddCommand(kCmdConnect, "Connect(&C)", "connect");
    AddCommand(kCmdDisconnect, "Disconnect(&D)", "disconnect");
    AddCommand(kCmdFileRead, "File read(&R)");
    AddCommand(kCmdAppExit, "Exit(&X)");
    AddCommand(kCmdViewToolBar, "ToolBar(&T)")->setCheckable(true);
    AddCommand(kCmdViewStatusBar, "StatusBar(&S)")->setCheckable(true);
    AddCommand(kCmdPhysicalInfo, "Physical Info(&P)", "physical_info");
    AddCommand(kCmdChannelBits, "Channel Bits(&C)", "channel_bits");
    AddCommand(kCmdSet, "Set(&E)", "set");
    AddCommand(kCmdFileBrowse, "File Browse(&B)", "file_browse");
    AddCommand(kCmdAppAbout, "About(&O)", "about");
    AddCommand(kCmdHistory, "Line History(&L)", "line_history");
    AddCommand(kCmdRecordHistory, "Record line history(&R)")->setCheckable(true);
    AddCommand(kCmdExport, "Export...(&E)");
    AddCommand(kCmdPreferences, "Preferences...(&P)");

    connect(Action(kCmdConnect), &QAction::triggered, this, &CMainFrame::OnConnect);
    connect(Action(kCmdDisconnect), &QAction::triggered, this, &CMainFrame::OnDisconnect);
    connect(Action(kCmdAppExit), &QAction::triggered, this, &QWidget::close);
    connect(Action(kCmdFileRead), &QAction::triggered, this, [this] {
        CUploadRecordDlg upload(ViewContext{*this, m_timers}, this);
        upload.exec();
    });
    connect(Action(kCmdPhysicalInfo), &QAction::triggered, this, [this] { OnViewCommand(ViewPhysical); });
    connect(Action(kCmdChannelBits), &QAction::triggered, this, [this] { OnViewCommand(ViewChannelBits); });
    connect(Action(kCmdSet), &QAction::triggered, this, [this] { OnViewCommand(ViewSettings); });
    connect(Action(kCmdFileBrowse), &QAction::triggered, this, [this] { OnViewCommand(ViewRecords); });
    connect(Action(kCmdAppAbout), &QAction::triggered, this, &CMainFrame::OnAbout);
    connect(Action(kCmdHistory), &QAction::triggered, this, [this] { OnViewCommand(ViewHistory); });
    connect(Action(kCmdRecordHistory), &QAction::triggered, this, &CMainFrame::OnRecordHistory);
    connect(Action(kCmdExport), &QAction::triggered, this, &CMainFrame::OnExport);
    connect(Action(kCmdPreferences), &QAction::triggered, this, &CMainFrame::OnPreferences);
    connect(m_history.get(), &CHistoryService::RecordingFailed, this, &CMainFrame::OnHistoryFailed);
    // Recording is on unless the user has switched it off.
    m_history->SetRetentionDays(
        std::clamp(QSettings().value(QString::fromLatin1(CPreferencesDlg::kKeepDaysSetting), 0).toInt(), 0,
                   CPreferencesDlg::kMostDays));
    bool record = QSettings().value(QString::fromLatin1(CHistoryService::kRecordSetting), true).toBool();
    Action(kCmdRecordHistory)->setChecked(record);
    m_history->SetEnabled(record);

    CProfileMenu::RestoreChoice();
    CreateMenus();
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &CMainFrame::OpenMenuBar);
    CreateToolBar();
    CreateStatusBar();
    connect(Action(kCmdViewToolBar), &QAction::triggered, m_toolBar, &QWidget::setVisible);
    connect(Action(kCmdViewStatusBar), &QAction::triggered, statusBar(), &QWidget::setVisible);
    // The toolbar can also be closed while it floats.
    connect(m_toolBar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommandUi);

    setWindowTitle(QString::fromLatin1(kMainCaption));
    // The link changes state on its own threads; the commands follow on the UI thread, once for
    // any number of changes that come before it gets there.
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->SetStateListener([this] {
            if (!m_stateUpdatePending.exchange(true)) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_stateUpdatePending = false;
                        UpdateCommandUi();
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    UpdateCommandUi();
}

QAction* CMainFrame::AddCommand(int commandId, const char* text, const char* icon) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setData(commandId);
    if (auto it = kPrompts.find(commandId); it != kPrompts.end()) {
        QString prompt = QString::fromLatin1(it->second);
        qsizetype newline = prompt.indexOf('\n');
        action->setStatusTip(prompt.left(newline));
        action->setToolTip(prompt.mid(newline + 1));
    }
    if (icon) {
        action->setIcon(ToolbarIcon(QLatin1String(icon)));
    }
    m_actions[commandId] = action;
    return action;
}

QAction* CMainFrame::Action(int commandId) const {
    auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus() {
    auto addMenu = [this](const char* title, std::initializer_list<int> commands) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(title));
        for (int id : commands) {
            if (id == 0) {
                menu->addSeparator();
            } else {
                menu->addAction(Action(id));
            }
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        return menu;
    };
    addMenu("File(&F)", {kCmdConnect, kCmdDisconnect, kCmdFileRead, kCmdExport, kCmdPreferences, 0, kCmdAppExit});
    QMenu* view = addMenu("View(&V)", {kCmdViewToolBar, kCmdViewStatusBar, 0, kCmdPhysicalInfo, kCmdChannelBits,
                                       kCmdSet, 0, kCmdFileBrowse, kCmdHistory, 0, kCmdRecordHistory});
    view->addSeparator();
    view->addMenu(new CProfileMenu(this));
    addMenu("Help(&H)", {kCmdAppAbout});
}

void CMainFrame::OpenMenuBar() {
    QMenuBar* bar = menuBar();
    if (bar->isVisible() && !bar->actions().isEmpty()) {
        bar->setActiveAction(bar->actions().first());
    }
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : {kCmdConnect, kCmdDisconnect, 0, kCmdPhysicalInfo, kCmdSet, kCmdChannelBits, 0, kCmdFileBrowse,
                   kCmdHistory, kCmdAppAbout}) {
        if (id == 0) {
            m_toolBar->addSeparator();
        } else {
            m_toolBar->addAction(Action(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // The bars are shown and hidden by the View commands only.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    // Shown whenever no command prompt is; the status bar hides it while a prompt is up.
    m_messagePane = new QLabel(QString::fromLatin1(kIdlePrompt), bar);
    bar->addWidget(m_messagePane, 1);
    // The link's state stays in sight while prompts come and go. The Caps, Num and Scroll Lock
    // indicators are left out: the desktop does not tell the lock states to the program.
    m_linkPane = new QLabel(QString::fromLatin1(kLinkIdle), bar);
    m_linkPane->setObjectName(QStringLiteral("linkPane"));
    m_linkPane->setMinimumWidth(m_linkPane->fontMetrics().horizontalAdvance(QString::fromLatin1(kLinkWaiting)) +
                                m_linkPane->fontMetrics().averageCharWidth() * 2);
    bar->addPermanentWidget(m_linkPane);
}

CMainFrame::~CMainFrame() {
    // Waits for a state call in progress; a call queued already is dropped with this object.
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->SetStateListener(nullptr);
    }
    // The bars go with the window below, after this object's members.
    disconnect(m_toolBar, nullptr, this, nullptr);
    // The views go before the line history they hand their refreshes to.
    delete ActiveChild();
}

CChildFrame* CMainFrame::ActiveChild() const {
    QList<QMdiSubWindow*> children = m_mdiArea->subWindowList();
    return children.isEmpty() ? nullptr : qobject_cast<CChildFrame*>(children.first());
}

void CMainFrame::DestroyActiveChild() {
    // There is at most one child, the active one; it is destroyed at once, not at the next loop,
    // so that its view has let go of the link before a new window registers.
    delete ActiveChild();
    UpdateCommandUi();
}

CChildFrame* CMainFrame::OpenChildWindow() {
    DestroyActiveChild();
    auto* child = new CChildFrame(ViewContext{*this, m_timers, m_history.get()});
    m_mdiArea->addSubWindow(child);
    child->showMaximized();
    m_mdiArea->setActiveSubWindow(child);
    UpdateCommandUi();
    return child;
}

void CMainFrame::CloseActiveChild() {
    DestroyActiveChild();
}

void CMainFrame::RunHandshakeDialog() {
    m_messagePane->setText(QString::fromLatin1(kIdlePrompt));
    CModemInitDlg modemInit(this, m_clock);
    modemInit.exec();
    // The box that said "Failed, try again!" has gone: the status bar keeps which port it was.
    if (modemInit.Handshake().GetState() == CHandshake::TimedOut) {
        m_messagePane->setText(QStringLiteral(" No answer from the tester on ") + m_linkPort);
    }
    UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi() {
    CLinkManager* link = CLinkManager::Instance();
    bool connected = link && link->IsConnected();
    bool ready = link && link->IsReady();
    Action(kCmdConnect)->setEnabled(!connected);
    Action(kCmdDisconnect)->setEnabled(connected);
    for (int id : {kCmdFileRead, kCmdPhysicalInfo, kCmdChannelBits, kCmdSet}) {
        Action(id)->setEnabled(ready);
    }
    CChildFrame* child = ActiveChild();
    Action(kCmdExport)->setEnabled(child && qobject_cast<CFormHistory*>(child->widget()));
    if (!connected) {
        m_history->EndConnection();
    }
    // A view that shows the tester's values marks them old once the link is no longer ready.
    if (auto* view = child ? qobject_cast<CDataWindowForm*>(child->widget()) : nullptr) {
        view->LinkStateChanged();
    }
    Action(kCmdViewToolBar)->setChecked(!m_toolBar->isHidden());
    Action(kCmdViewStatusBar)->setChecked(!statusBar()->isHidden());
    // A long port name (a by-id path) is elided in the middle, whole in the tool tip, so that the
    // pane never makes the window wider.
    QString linkState = LinkStateText();
    if (m_linkPane->toolTip() != linkState) {
        m_linkPane->setToolTip(linkState);
        const QFontMetrics& metrics = m_linkPane->fontMetrics();
        m_linkPane->setText(
            metrics.elidedText(linkState, Qt::ElideMiddle, kLinkPaneChars * metrics.averageCharWidth()));
    }
}

QString CMainFrame::LinkStateText() const {
    CLinkManager* link = CLinkManager::Instance();
    if (m_opening) {
        return QString::fromLatin1(kLinkOpening) + m_linkPort;
    }
    if (link == nullptr || !link->IsConnected()) {
        return QString::fromLatin1(kLinkIdle);
    }
    return link->IsReady() ? QString::fromLatin1(kLinkReady) + m_linkPort : QString::fromLatin1(kLinkWaiting);
}

void CMainFrame::changeEvent(QEvent* event) {
    // A maximised child window appends its own title to the caption; the caption stays the
    // program's title.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != QLatin1String(kMainCaption)) {
        setWindowTitle(QString::fromLatin1(kMainCaption));
    }
    QMainWindow::changeEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMainCaption), m_exitQuestion,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::No) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::OnConnect() {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return;
    }
    std::string portName;
    {
        CPortSelectDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted || dialog.PortName().empty()) {
            return;
        }
        portName = dialog.PortName();
    }
    if (!StartLinkThreads()) {
        ShowPortError(portName, 0);
        return;
    }
    m_linkPort = QString::fromLocal8Bit(portName);
    m_opening = true;
    UpdateCommandUi();
    WaitWithoutInput(kOpenDelay);
    bool opened = OpenLinkPort(portName);
    m_opening = false;
    UpdateCommandUi();
    if (!opened) {
        ShowPortError(portName, link->LastOpenError());
        return;
    }
    CPortSelectDlg::RememberPort(portName);
    m_history->BeginConnection(portName);
    RunHandshakeDialog();
}

void CMainFrame::OnDisconnect() {
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->Disconnect();
    }
    UpdateCommandUi();
}

void CMainFrame::OnViewCommand(int viewType) {
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->SetViewType(viewType);
    }
    OpenChildWindow();
}

void CMainFrame::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::OnRecordHistory(bool checked) {
    QSettings().setValue(QString::fromLatin1(CHistoryService::kRecordSetting), checked);
    m_history->SetEnabled(checked);
}

void CMainFrame::OnHistoryFailed(const QString& reason) {
    // The user's choice stays as it is: the next start tries again, and so does checking the item.
    Action(kCmdRecordHistory)->setChecked(false);
    statusBar()->showMessage(QStringLiteral("Line history recording is off: ") + reason);
}

void CMainFrame::OnPreferences() {
    CPreferencesDlg preferences(m_history->RetentionDays(), m_history->DatabasePath(), this);
    if (preferences.exec() == QDialog::Accepted) {
        QSettings().setValue(QString::fromLatin1(CPreferencesDlg::kKeepDaysSetting), preferences.KeepDays());
        m_history->SetRetentionDays(preferences.KeepDays());
    }
}

void CMainFrame::OnExport() {
    CChildFrame* child = ActiveChild();
    if (auto* history = child ? qobject_cast<CFormHistory*>(child->widget()) : nullptr) {
        history->Export();
    }
}

void CMainFrame::ShowPortError(const std::string& portName, int error) {
    QString text = m_portError;
    if (error != 0) {
        text += '\n' + QString::fromLocal8Bit(DescribePortOpenError(portName, error));
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppName), text, QMessageBox::Ok, this);
    box.exec();
}

void CMainFrame::WaitWithoutInput(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace xdsl
