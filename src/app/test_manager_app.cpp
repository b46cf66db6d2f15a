/*
 * Checks the command line without needing a running Qt application, then starts the program,
 * brings its window forward on request and shuts it down. The command-line functions work on argv
 * and share one rule: "--" ends the options. InitInstance takes the instance lock before it
 * touches settings or windows, and ExitInstance closes the UI bridge, stops the link threads,
 * destroys the frame and releases the lock, in that order. m_attached records that the bridge is
 * open and so whether the first two of those steps are due.
 */
#include "app/test_manager_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/ui_bridge.h"
#include "link/link_manager.h"
#include "platform/port_list.h"

namespace xdsl {
namespace {

// How long the end of the program waits for each worker thread.
constexpr std::chrono::milliseconds kThreadStopTimeout{2000};

constexpr const char* kProgram = "xdsltm";

bool IsEndOfOptions(const char* argument) {
    return std::strcmp(argument, "--") == 0;
}

}  // namespace

std::optional<int> CTestManagerApp::HandleInfoOptions(int argc, const char* const* argv, std::ostream& out) {
    // The first information option found decides: "--version --help" prints the version alone.
    // Other arguments are passed over here and left for the later checks.
    for (int i = 1; i < argc && !IsEndOfOptions(argv[i]); ++i) {
        std::string text;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            text = HelpText();
        } else if (std::strcmp(argv[i], "--version") == 0) {
            text = VersionText();
        } else {
            continue;
        }
        out << text << std::flush;
        // The flush comes before this test, so that a write failing only when the buffer is
        // emptied, as on a full disk, still gives status 1.
        return out ? 0 : 1;
    }
    return std::nullopt;
}

bool CTestManagerApp::CheckNoArgumentsLeft(int argc, const char* const* argv, std::ostream& err) {
    bool optionsEnded = false;
    // Each pass either skips the first "--" or returns, so one message is printed even when
    // several arguments are left. In "-- --" the second "--" is an extra operand.
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && IsEndOfOptions(argv[i])) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as an operand, as does an empty argument. "-x" is an option before
        // "--" and an operand after it.
        bool option = !optionsEnded && argv[i][0] == '-' && argv[i][1] != '\0';
        err << kProgram << (option ? ": unrecognized option '" : ": extra operand '") << argv[i] << "'\n"
            << "Try '" << kProgram << " --help' for more information.\n";
        return false;
    }
    return true;
}

namespace {

// Qt's own options: those that take the next argument as their value, and those that stand alone.
constexpr const char* kQtValueOptions[] = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                           "display",         "geometry",           "name",          "title",
                                           "style",           "stylesheet"};
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger"};

// The name of a Qt option ("-style", "--style", "-style=fusion" give "style"), empty for no option.
std::string QtOptionName(const char* argument) {
    std::string text = argument;
    // "" and "-" are too short to name an option. "--" passes this test but also ends up as an
    // empty name.
    if (text.size() < 2 || text[0] != '-') {
        return {};
    }
    text.erase(0, text[1] == '-' ? 2 : 1);
    return text.substr(0, text.find('='));
}

// Taking the list as auto keeps the array type, and with it the length, so one function serves
// both lists. An empty name matches no entry, so operands are not mistaken for Qt options.
bool Listed(const std::string& name, const auto& list) {
    for (const char* entry : list) {
        if (name == entry) {
            return true;
        }
    }
    return false;
}

// A variable that is set but empty, as after "DISPLAY=", counts as not set.
bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool CTestManagerApp::DisplayGiven(int argc, const char* const* argv) {
    if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") || EnvironmentSet("QT_QPA_PLATFORM")) {
        return true;
    }
    // Looks at the option's name alone; neither its value nor whether the display can be reached
    // is checked here.
    for (int i = 1; i < argc && !IsEndOfOptions(argv[i]); ++i) {
        const std::string name = QtOptionName(argv[i]);
        if (name == "platform" || name == "display") {
            return true;
        }
    }
    return false;
}

// The result holds argv's own pointers, not copies, so argv must outlive it. It has no closing
// null pointer; its size is the new argument count.
std::vector<const char*> CTestManagerApp::WithoutQtOptions(int argc, const char* const* argv) {
    std::vector<const char*> left;
    for (int i = 0; i < argc; ++i) {
        // The program's name stays in place 0 because CheckNoArgumentsLeft starts at 1. From "--"
        // on, everything is copied unchanged, so "-- -style" keeps its "-style".
        if (i == 0 || IsEndOfOptions(argv[i])) {
            left.push_back(argv[i]);
            if (i > 0) {
                left.insert(left.end(), argv + i + 1, argv + argc);
                break;
            }
            continue;
        }
        const std::string name = QtOptionName(argv[i]);
        const bool joined = std::strchr(argv[i], '=') != nullptr;
        // "xdsltm -style fusion x" steps over "fusion" and leaves "xdsltm x", while
        // "-style=fusion" uses up one argument. A value option that comes last without its value
        // fails this test, is in no flag list either, and so is kept and reported as left over.
        if (Listed(name, kQtValueOptions) && (joined || i + 1 < argc)) {
            i += joined ? 0 : 1;
        } else if (!Listed(name, kQtFlagOptions)) {
            left.push_back(argv[i]);
        }
    }
    return left;
}

std::string CTestManagerApp::NoDisplayText() {
    return std::string(kProgram) + ": cannot connect to a display (DISPLAY and WAYLAND_DISPLAY are not set)\n";
}

std::string CTestManagerApp::HelpText() {
    // The explanations under "Environment" start after 22 characters. The variable spliced in has
    // two fixed spaces on either side, so it lines up only while its name has 18 characters.
    return std::string("Usage: ") + kProgram +
           " [OPTION]...\n"
           "Watch an ADSL line live through a handheld line tester on a serial port, read and change\n"
           "the tester's connection settings, upload its test records and print test reports.\n"
           "\n"
           "  -h, --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "The standard options of the Qt toolkit are accepted as well, such as -platform NAME\n"
           "and -style NAME.\n"
           "\n"
           "Environment:\n"
           "  " +
           kExtraPortsVariable +
           "  device paths, separated by ':', that the port dialog lists\n"
           "                      besides the serial ports the system reports\n"
           "  XDG_RUNTIME_DIR     the user's private folder that holds the lock letting one\n"
           "                      instance run at a time, and the socket by which a second\n"
           "                      start brings the running window to the front\n"
           "  XDG_CACHE_HOME      the lock goes into its folder xdsltm when XDG_RUNTIME_DIR is\n"
           "                      no private folder (default: $HOME/.cache)\n"
           "  XDG_DATA_HOME       the line history database goes into its folder xdsltm\n"
           "                      (default: $HOME/.local/share)\n"
           "  XDG_CONFIG_HOME     the saved settings go into its file xdsltm/xdsltm.conf\n"
           "                      (default: $HOME/.config)\n"
           "  HOME                the user's home folder\n"
           "  DISPLAY             the X display to show the windows on\n"
           "  WAYLAND_DISPLAY     the Wayland display to show the windows on\n"
           "  QT_QPA_PLATFORM     the Qt platform plugin to use (xcb, wayland, offscreen)\n"
           "\n"
           "Exit status:\n"
           " 0  if OK,\n"
           " 1  if the program did not start (another instance is running, or no display),\n"
           " 2  if the command line is wrong.\n"
           "\n"
           "Report bugs to: support@example.com\n";
}

std::string CTestManagerApp::VersionLine() {
    // XDSLTM_VERSION must be a macro giving a string literal, since it is joined to the text
    // before it by the compiler.
    return std::string(kProgram) + " (xDSL Test Management) " XDSLTM_VERSION;
}

std::string CTestManagerApp::VersionText() {
    return VersionLine() +
           "\n"
           "Copyright (C) Example Test Equipment Company.\n"
           "This is proprietary software; all rights reserved.\n";
}

void CTestManagerApp::MoveOldSettings() {
    // These QSettings objects serve only to work out the two file names. Organisation and
    // application are passed explicitly, so the result does not depend on the names set on the
    // application.
    const QString oldPath = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                      QString::fromLatin1(kOldSettingsFolder), QString::fromLatin1(kAppName))
                                .fileName();
    const QString newPath = QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kSettingsName),
                                      QString::fromLatin1(kSettingsName))
                                .fileName();
    // An existing new file wins and the old one is left alone. After a successful move the old
    // file is gone, so later starts return here.
    if (!QFileInfo::exists(oldPath) || QFileInfo::exists(newPath)) {
        return;
    }
    const QFileInfo target(newPath);
    // The folder is made first because rename does not create it. A failure is reported on stderr
    // only, and the start goes on with the old file still in its place.
    if (!QDir().mkpath(target.absolutePath()) || !QFile::rename(oldPath, newPath)) {
        std::fprintf(stderr, "%s: cannot move the settings from %s to %s\n", kProgram, qPrintable(oldPath),
                     qPrintable(newPath));
        return;
    }
    QDir().rmdir(QFileInfo(oldPath).absolutePath());  // only when empty
}

// The clock is held by reference and handed on to the main frame, so it must outlive this object.
CTestManagerApp::CTestManagerApp(IClock& clock) : m_clock(clock) {}

CTestManagerApp::~CTestManagerApp() {
    ExitInstance();
}

bool CTestManagerApp::InitInstance(const std::string& lockFolder) {
    // Created here, first: the windows and threads below all reach it.
    CLinkManager::Instance();
    // Every message box from here on, the second-instance one included, has room for its caption.
    QCoreApplication::instance()->installEventFilter(&m_captionFit);

    // A lock that cannot be made at all does not stop the program.
    if (m_instanceGuard.Acquire(lockFolder) == CInstanceGuard::AlreadyRunning) {
        // The running window comes to the front; this start's box then shows above it.
        CInstanceGuard::AskToActivate(lockFolder);
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppName), QString::fromLatin1(kSecondInstanceText),
                        QMessageBox::Ok);
        // Blocks until the user closes the box. m_attached is still false at this point, so
        // ExitInstance later skips the bridge and the threads.
        box.exec();
        return false;
    }

    // Plain names: the settings file's place and the windows' class (WM_CLASS) follow them. Boxes
    // name the program's title themselves.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsName));
    // Must come before the main frame is built: a settings file written at the new place by then
    // would make the move give up.
    MoveOldSettings();
    // The desktop matches the windows to the installed desktop entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.xdsltm"));
    QApplication::setWindowIcon(ProgramIcon());

    // Opened before the frame is built and closed before it is destroyed, so the bridge is in
    // place for the frame's whole life.
    AttachUiToQt();
    m_attached = true;
    m_mainFrame = std::make_unique<CMainFrame>(m_clock);
    // With no file to open, one blank child window from the template.
    m_mainFrame->OpenChildWindow();
    m_mainFrame->showMaximized();
    // Comes last, when there is a window to bring forward. The callback holds this object's
    // address, which stays valid because the class cannot be copied.
    m_instanceGuard.Listen([this] { Activate(); });
    return true;
}

void CTestManagerApp::Activate() {
    // There is no frame before InitInstance has built it, nor after ExitInstance.
    if (!m_mainFrame) {
        return;
    }
    if (m_mainFrame->isMinimized()) {
        // Clears the minimized bit alone, so a window that was maximized before comes back
        // maximized; showNormal would lose that.
        m_mainFrame->setWindowState(m_mainFrame->windowState() & ~Qt::WindowMinimized);
    }
    m_mainFrame->show();
    m_mainFrame->raise();
    m_mainFrame->activateWindow();
}

void CTestManagerApp::ExitInstance() {
    if (m_attached) {
        // Releases workers blocked in a send to a window before they are joined.
        DetachUiFromQt();
        if (CLinkManager* link = CLinkManager::Instance()) {
            link->StopAllThreads(kThreadStopTimeout);
        }
        m_attached = false;
    }
    // A second call finds m_attached false and the frame pointer empty, so neither the threads nor
    // the frame are handled twice. The lock goes last: another start cannot take it while this
    // instance is still shutting down its threads and window.
    m_mainFrame.reset();
    m_instanceGuard.Release();
}

}  // namespace xdsl
