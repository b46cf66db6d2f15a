// The application object: start-up in its fixed order (link manager, single-instance guard,
// profile key, main frame, blank child window) and the orderly end. One per process, on the GUI
// thread, after the QApplication exists; tests build one per case with their own lock folder.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/caption_fit.h"
#include "app/instance_guard.h"
#include "platform/clock.h"

namespace xdsl {

class CMainFrame;

class CTestManagerApp {
  public:
    // The organisation and application names of the saved settings: ~/.config/xdsltm/xdsltm.conf.
    inline static const char* const kSettingsName = "xdsltm";
    // Where earlier versions kept them, under the settings folder; moved once to the place above.
    inline static const char* const kOldSettingsFolder = "Local AppWizard-Generated Applications";
    inline static const char* const kSecondInstanceText = "Only one instance can be run!";

    explicit CTestManagerApp(IClock& clock = SystemClock());
    ~CTestManagerApp();
    CTestManagerApp(const CTestManagerApp&) = delete;
    CTestManagerApp& operator=(const CTestManagerApp&) = delete;

    // The program's own options, read before Qt starts so that they work without a display:
    // --help and --version print their text to `out` and give the exit status (0, or 1 when the
    // text could not be written); std::nullopt when the program is to start.
    static std::optional<int> HandleInfoOptions(int argc, const char* const* argv, std::ostream& out);
    // Run after Qt has taken its own options from the command line: the program takes no other
    // argument. False, with the usual two-line message on `err`, when one is left.
    static bool CheckNoArgumentsLeft(int argc, const char* const* argv, std::ostream& err);
    // Whether Qt has a display or a platform to start on: DISPLAY, WAYLAND_DISPLAY or
    // QT_QPA_PLATFORM set, or a -platform or -display option on the command line.
    static bool DisplayGiven(int argc, const char* const* argv);
    // The command line without the options Qt's application object takes (-style NAME, -reverse,
    // ...), for the check of what is left where no application object can be made.
    static std::vector<const char*> WithoutQtOptions(int argc, const char* const* argv);
    // "xdsltm: cannot connect to a display (DISPLAY and WAYLAND_DISPLAY are not set)" and a line end.
    static std::string NoDisplayText();
    static std::string HelpText();
    // Moves a settings file left at the old place to the new one, unless the new one exists
    // already; the old folder goes if nothing else is in it. Needs the QCoreApplication.
    static void MoveOldSettings();
    static std::string VersionText();
    // The first line of VersionText, "xdsltm (xDSL Test Management) 1.0", as the About box shows it.
    static std::string VersionLine();

    // Start-up with the instance lock in `lockFolder` (CInstanceGuard::DefaultFolder in the
    // program). False when the program is to exit: another instance runs (after the message).
    bool InitInstance(const std::string& lockFolder);
    // Closes the UI side of the dispatcher, stops and joins every link thread, and destroys the
    // main frame. Safe to call twice; the destructor calls it.
    void ExitInstance();

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

  private:
    // Restores, raises and activates the main window (a window manager may still refuse focus).
    void Activate();

    IClock& m_clock;
    CCaptionFit m_captionFit;
    CInstanceGuard m_instanceGuard;
    std::unique_ptr<CMainFrame> m_mainFrame;
    bool m_attached = false;
};

}  // namespace xdsl
