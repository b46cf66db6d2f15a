// Start-up and the single-instance guard: a second instance is refused with its message while the
// first keeps running, in one process and across processes; the lock folder is never shared.
#include "app/test_manager_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/about_dlg.h"
#include "app/gui_helpers.h"
#include "app/instance_guard.h"
#include "app/main_frame.h"
#include "link/link_manager.h"
#include "platform/port_list.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl::test {
namespace {

// True while some process holds the lock on `path`.
bool IsLocked(const std::string& path) {
    // The cases check the start-up in three ways: CTestManagerApp and CInstanceGuard objects in
    // this process, the static command-line functions with a string stream for output, and the
    // built program as a child process. Guard cases hand over a temporary folder, so they never
    // meet the lock of a program in use. This probe looks at the lock from outside, without asking
    // the guard.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A lock file that is missing or cannot be opened counts as not locked.
    if (fd < 0) {
        return false;
    }
    // flock belongs to the open file and not to the process, so this separate open meets the
    // guard's lock even when the guard lives in this same process. LOCK_NB makes the probe return
    // at once, and only EWOULDBLOCK means that someone else holds it.
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Closing also gives back the lock if the probe has just obtained it.
    close(fd);
    return locked;
}

std::string LockPath(const QTemporaryDir& folder) {
    return folder.path().toStdString() + "/" + kInstanceGuardName;
}

TEST(TestManagerAppTest, SecondInstance_IsRefusedWithItsMessageAndTheFirstKeepsRunning) {
    QTemporaryDir folder;
    CTestManagerApp first;
    ASSERT_TRUE(first.InitInstance(folder.path().toStdString()));
    // The lock file carries the guard's name, Roman numeral three (U+2162) included.
    EXPECT_EQ(LockPath(folder), folder.path().toStdString() + "/Halvik Varnel KM518B\u2162-B");
    EXPECT_TRUE(IsLocked(LockPath(folder)));
    // Another window has the focus, and the main window is minimised.
    QWidget other;
    other.show();
    other.activateWindow();
    first.MainFrame()->showMinimized();
    // This has to hold before going on: if the first main window were active already, the check
    // after the second start would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }, std::chrono::seconds(5)));
    {
        CTestManagerApp second;
        // The answer must be in place before InitInstance, which shows its box and returns only
        // after it is closed.
        CMessageBoxAnswer box(QMessageBox::Ok);
        EXPECT_FALSE(second.InitInstance(folder.path().toStdString()));
        ASSERT_TRUE(box.Seen().shown);
        EXPECT_EQ(box.Seen().text, "Only one instance can be run!");
        EXPECT_EQ(box.Seen().caption, "Varnel xDSL Test Management Software ");
        // A refused instance stops before it makes a main window.
        EXPECT_EQ(second.MainFrame(), nullptr);
    }
    // The second start asked the first through its socket: restored, raised and active.
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == first.MainFrame(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(first.MainFrame()->isMinimized());
    EXPECT_TRUE(first.MainFrame()->isVisible());
    EXPECT_TRUE(IsLocked(LockPath(folder)));
    first.ExitInstance();
    EXPECT_FALSE(IsLocked(LockPath(folder)));
}

// The settings live in $XDG_CONFIG_HOME/xdsltm/xdsltm.conf; a file at the old place is moved there
// once, with what it holds, and never over a file already at the new place.
TEST(TestManagerAppTest, SettingsLiveInTheProgramsFolderAndAnOldFileIsMovedOnce) {
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The case removes and writes settings files below this folder, so it stops if the test
    // environment has not set one.
    ASSERT_FALSE(config.isEmpty());
    const QString oldFolder = config + "/Local AppWizard-Generated Applications";
    const QString oldFile = oldFolder + "/Varnel xDSL Test Management Software .conf";
    const QString newFile = config + "/xdsltm/xdsltm.conf";
    // A file left at the new place would keep the old one from being moved, and the first half
    // would fail.
    QFile::remove(newFile);
    auto writeOld = [&](const char* value) {
        QDir().mkpath(oldFolder);
        QFile file(oldFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[General]\nmoved=") + value + "\n");
    };
    writeOld("first");

    QTemporaryDir folder;
    {
        CTestManagerApp app;
        ASSERT_TRUE(app.InitInstance(folder.path().toStdString()));
        EXPECT_EQ(QSettings().fileName(), newFile);
        EXPECT_EQ(QSettings().value("moved").toString(), "first");
        EXPECT_FALSE(QFileInfo::exists(oldFile));
        EXPECT_FALSE(QFileInfo::exists(oldFolder));  // left empty, so removed
        // The windows' class is the plain name, without a blank.
        EXPECT_EQ(QCoreApplication::applicationName(), "xdsltm");
        EXPECT_EQ(QCoreApplication::organizationName(), "xdsltm");
    }
    // Now both places have a file: the new one with "first", the old one with "second". The value
    // read below stays "first", so the old file did not replace the new.
    writeOld("second");
    {
        CTestManagerApp app;
        ASSERT_TRUE(app.InitInstance(folder.path().toStdString()));
        EXPECT_EQ(QSettings().value("moved").toString(), "first");
        EXPECT_TRUE(QFileInfo::exists(oldFile));  // left where it is, not lost
    }
    QFile::remove(oldFile);
    QDir().rmdir(oldFolder);
    QSettings().remove("moved");
}

TEST(TestManagerAppTest, SecondInstance_AcrossProcesses_RefusedWhileTheProgramRuns) {
    QTemporaryDir runtime;  // made private (0700), as a runtime folder is
    ASSERT_TRUE(runtime.isValid());
    CChildProcess instance(XDSLTM_APP_PATH, {},
                           {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.path().toStdString()});
    ASSERT_TRUE(instance.Started());

    // The second instance may start only once the child holds the lock; before that it could take
    // the lock itself.
    EXPECT_TRUE(WaitUntil([&] { return IsLocked(LockPath(runtime)); }));
    {
        CTestManagerApp second;
        CMessageBoxAnswer box(QMessageBox::Ok);
        EXPECT_FALSE(second.InitInstance(runtime.path().toStdString()));
        EXPECT_EQ(box.Seen().text, "Only one instance can be run!");
    }
    // With WNOHANG, waitpid gives 0 while the child still runs; its process id would mean that it
    // has ended.
    EXPECT_EQ(waitpid(instance.Pid(), nullptr, WNOHANG), 0) << "the first instance has ended";
    instance.Signal(SIGTERM);
    // The lock is free at the latest when the process has ended, so the new instance waits for
    // that.
    instance.Wait(std::chrono::seconds(10));
    // Once the program has gone, a new instance starts.
    CTestManagerApp next;
    EXPECT_TRUE(next.InitInstance(runtime.path().toStdString()));
}

// Gives a connected socket, which the caller closes, or -1 if there is no listener or no
// permission. A failed connect closes its own descriptor.
int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts a path that is too long for sun_path and still ends it with a zero, so it
    // cannot write past the array.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// The socket beside the lock: mode 0600, a stale one replaced, gone after Release; the request
// from this user activates, anything else does nothing, and another user cannot reach it.
TEST(InstanceGuardTest, Socket_TakesTheActivateRequestOfThisUserOnly) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/xdsltm.socket";
    chmod(folder.path().toLocal8Bit().constData(), 0755);  // only the socket's own mode keeps others out
    // A plain file takes the socket's place; Listen has to remove it, or binding to the path would
    // fail.
    CTempFolder::Write(path, "left by an instance that crashed");
    CInstanceGuard guard;
    ASSERT_EQ(guard.Acquire(folder.path().toStdString()), CInstanceGuard::Acquired);
    int activations = 0;
    ASSERT_TRUE(guard.Listen([&] { ++activations; }));
    struct stat st {};
    // lstat looks at the entry itself, so a link to a socket elsewhere would not pass.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Something else than the request, and a request cut short: nothing happens.
    for (const char* text : {"hello there\n", "activ"}) {
        // Each text comes on its own connection, closed straight after writing, so "activ" ends
        // without the rest of the request.
        int fd = ConnectTo(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        close(fd);
    }
    // Nothing is expected to happen, so there is nothing to wait for; the loop just gets time to
    // read both connections.
    RunEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(activations, 0);

    EXPECT_TRUE(CInstanceGuard::AskToActivate(folder.path().toStdString()));
    EXPECT_TRUE(WaitUntil([&] { return activations == 1; }, std::chrono::seconds(5)));
    // Only root can switch to another user, so this part is skipped in an ordinary run. The count
    // stays 1 from the request above.
    if (geteuid() == 0) {
        const std::string asked = RunUnprivileged(
            [&] { return CInstanceGuard::AskToActivate(folder.path().toStdString()) ? "asked" : "refused"; });
        EXPECT_EQ(asked, "refused");
        RunEvents(std::chrono::milliseconds(100));
        EXPECT_EQ(activations, 1);
    }

    guard.Release();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // Without a listener AskToActivate reports failure.
    EXPECT_FALSE(CInstanceGuard::AskToActivate(folder.path().toStdString()));
}

TEST(InstanceGuardTest, DefaultFolder_IsThePrivateRuntimeFolderOrAPrivateCacheFolder) {
    QTemporaryDir home;
    std::string runtime = home.path().toStdString() + "/runtime";
    std::string shared = home.path().toStdString() + "/shared";
    mkdir(runtime.c_str(), 0700);
    mkdir(shared.c_str(), 0777);
    // mkdir's mode is reduced by the umask; chmod sets 0777 exactly, so the folder is open to
    // others whatever the umask.
    chmod(shared.c_str(), 0777);
    CScopedEnv cache("XDG_CACHE_HOME", (home.path().toStdString() + "/cache").c_str());
    {
        CScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(CInstanceGuard::DefaultFolder(), runtime);
    }
    // A runtime folder open to others and a variable that is not set both lead to the cache
    // folder.
    for (const char* notPrivate : {shared.c_str(), static_cast<const char*>(nullptr)}) {
        CScopedEnv env("XDG_RUNTIME_DIR", notPrivate);
        std::string folder = CInstanceGuard::DefaultFolder();
        EXPECT_EQ(folder, home.path().toStdString() + "/cache/xdsltm");
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        // The folder did not exist before the call: DefaultFolder creates it, closed to everyone
        // but its owner.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A cache folder that others may enter is not used.
    chmod((home.path().toStdString() + "/cache/xdsltm").c_str(), 0755);
    CScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    // An empty name means that no private folder was found. InitInstance accepts it and starts
    // without a guard, as the next case shows.
    EXPECT_EQ(CInstanceGuard::DefaultFolder(), "");
}

TEST(InstanceGuardTest, NoLockFolder_StartUpGoesOnUnguarded) {
    CInstanceGuard guard;
    // Unavailable is kept apart from a lock held by someone else: only the latter refuses the
    // start.
    EXPECT_EQ(guard.Acquire("/nonexistent/folder"), CInstanceGuard::Unavailable);
    CTestManagerApp app;
    EXPECT_TRUE(app.InitInstance(""));
    EXPECT_NE(app.MainFrame(), nullptr);
}

TEST(CommandLineTest, HelpAndVersion_PrintTheirTextAndEndTheProgram) {
    struct Case {
        std::vector<const char*> args;
        // No value means that the program goes on starting; a number is the status to exit with.
        std::optional<int> status;
        std::string out;
    };
    // The first of the two options wins, so "--version --help" prints the version. After "--"
    // nothing counts as an option, so that "--help" prints nothing.
    const Case cases[] = {
        {{"xdsltm"}, std::nullopt, ""},
        {{"xdsltm", "-platform", "offscreen"}, std::nullopt, ""},
        {{"xdsltm", "--help"}, 0, CTestManagerApp::HelpText()},
        {{"xdsltm", "-h"}, 0, CTestManagerApp::HelpText()},
        {{"xdsltm", "--version", "--help"}, 0, CTestManagerApp::VersionText()},
        {{"xdsltm", "--", "--help"}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::ostringstream out;
        EXPECT_EQ(CTestManagerApp::HandleInfoOptions(static_cast<int>(c.args.size()), c.args.data(), out), c.status);
        EXPECT_EQ(out.str(), c.out);
    }
    // A help text that cannot be written is a failure.
    std::ostringstream closed;
    // A stream marked bad drops what is written to it, as a full disk or closed output would; the
    // status is then 1 in place of 0.
    closed.setstate(std::ios::badbit);
    const char* help[] = {"xdsltm", "--help"};
    EXPECT_EQ(CTestManagerApp::HandleInfoOptions(2, help, closed), 1);
}

TEST(CommandLineTest, Help_HasTheUsualFormAndNamesTheEnvironment) {
    const std::string help = CTestManagerApp::HelpText();
    // rfind with position 0 can match only at the start, so 0 means that the text begins with this
    // line.
    EXPECT_EQ(help.rfind("Usage: xdsltm [OPTION]...\n", 0), 0u);
    for (const char* text :
         {"  -h, --help     display this help and exit\n", "      --version  output version information and exit\n",
          "\nEnvironment:\n", "\nExit status:\n", "\nReport bugs to: support@example.com\n"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
    for (const char* variable : {kExtraPortsVariable, "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                 "XDG_CONFIG_HOME", "HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        // The line break and two blanks in front and the blank behind demand a whole name at the
        // start of an entry: HOME is not satisfied by XDG_CACHE_HOME.
        EXPECT_NE(help.find(std::string("\n  ") + variable + " "), std::string::npos) << variable;
    }
    EXPECT_EQ(CTestManagerApp::VersionText().rfind("xdsltm (xDSL Test Management) " XDSLTM_TEST_VERSION "\n", 0), 0u);
}

TEST(CommandLineTest, AboutBox_ShowsTheVersionTheCommandLinePrints) {
    CAboutDlg about;
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Version:")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("100127, xdsltm (xDSL Test Management) " XDSLTM_TEST_VERSION))
        << texts.join('|').toStdString();
}

TEST(CommandLineTest, ArgumentsLeftAfterQt_AreRefusedInTheUsualForm) {
    struct Case {
        std::vector<const char*> args;
        std::string err;
    };
    const char* const tryHelp = "Try 'xdsltm --help' for more information.\n";
    // A "--" alone is accepted and is not an operand itself. What follows it is an operand even
    // with a dash, as "-x" shows, and so is a single "-".
    const Case cases[] = {
        {{"xdsltm"}, ""},
        {{"xdsltm", "--"}, ""},
        {{"xdsltm", "--colour"}, std::string("xdsltm: unrecognized option '--colour'\n") + tryHelp},
        {{"xdsltm", "record.ini"}, std::string("xdsltm: extra operand 'record.ini'\n") + tryHelp},
        {{"xdsltm", "--", "-x"}, std::string("xdsltm: extra operand '-x'\n") + tryHelp},
        {{"xdsltm", "-"}, std::string("xdsltm: extra operand '-'\n") + tryHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::ostringstream err;
        // True means that nothing was left over, which goes with an empty error text.
        EXPECT_EQ(CTestManagerApp::CheckNoArgumentsLeft(static_cast<int>(c.args.size()), c.args.data(), err),
                  c.err.empty());
        EXPECT_EQ(err.str(), c.err);
    }
}

// The installed program answers --version and --help where no display is reachable, and refuses
// a wrong option with status 2.
TEST(CommandLineTest, Program_AnswersWithoutADisplay) {
    // The variables are set to empty text, which the program treats like variables that are not
    // set.
    const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    auto version = RunProcess(XDSLTM_APP_PATH, {"--version"}, 10, noDisplay);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, CTestManagerApp::VersionText());
    auto help = RunProcess(XDSLTM_APP_PATH, {"--help"}, 10, noDisplay);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, CTestManagerApp::HelpText());
    // Without a display the program says so instead of Qt's abort; a wrong option is still status 2,
    // with a display or without, and Qt's own options are no wrong options.
    auto started = RunProcess(XDSLTM_APP_PATH, {}, 10, noDisplay);
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.err, CTestManagerApp::NoDisplayText());
    EXPECT_EQ(started.err, "xdsltm: cannot connect to a display (DISPLAY and WAYLAND_DISPLAY are not set)\n");
    // Qt's options pass the argument check, so the run gets as far as the missing display and ends
    // with status 1.
    auto styled = RunProcess(XDSLTM_APP_PATH, {"-style", "fusion", "-reverse"}, 10, noDisplay);
    EXPECT_EQ(styled.status, 1);
    EXPECT_EQ(styled.err, CTestManagerApp::NoDisplayText());
    // The run without a display shows the order of the checks: it ends with 2 for the wrong
    // option, not 1 for the display, so arguments are looked at first.
    for (const std::vector<std::string>& env : {noDisplay, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"}}) {
        auto wrong = RunProcess(XDSLTM_APP_PATH, {"-style", "fusion", "--colour"}, 10, env);
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(wrong.err, "xdsltm: unrecognized option '--colour'\nTry 'xdsltm --help' for more information.\n");
        EXPECT_EQ(wrong.out, "");
    }
}

TEST(CommandLineTest, WithoutQtOptions_LeavesWhatQtWouldLeave) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> left;
    };
    // An option that takes a value goes together with it, as two arguments or joined by "=", and
    // one or two dashes are equal. Everything from "--" on stays, and so does a "-style" at the
    // end, which has no value to take.
    const Case cases[] = {
        {{"xdsltm"}, {"xdsltm"}},
        {{"xdsltm", "-style", "fusion", "--reverse", "x"}, {"xdsltm", "x"}},
        {{"xdsltm", "-style=fusion", "--colour"}, {"xdsltm", "--colour"}},
        {{"xdsltm", "--", "-reverse"}, {"xdsltm", "--", "-reverse"}},
        {{"xdsltm", "-style"}, {"xdsltm", "-style"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<const char*> left =
            CTestManagerApp::WithoutQtOptions(static_cast<int>(c.args.size()), c.args.data());
        // Copied into strings so that the texts are compared; comparing the char pointers would
        // compare addresses.
        EXPECT_EQ(std::vector<std::string>(left.begin(), left.end()), c.left);
    }
}

}  // namespace
}  // namespace xdsl::test
