// The application object: start-up in its fixed order (link manager, single-instance guard,
// profile key, main frame, blank child window) and the orderly end. One per process, on the GUI
// thread, after the QApplication exists; tests build one per case with their own lock folder.
#pragma once

#include <memory>
#include <string>

#include "app/caption_fit.h"
#include "app/instance_guard.h"
#include "platform/clock.h"

namespace xdsl {

class CMainFrame;

class CTestManagerApp {
  public:
    inline static const char* const kProfileKey = "Local AppWizard-Generated Applications";
    inline static const char* const kSecondInstanceText = "Only one instance can be run!";

    explicit CTestManagerApp(IClock& clock = SystemClock());
    ~CTestManagerApp();
    CTestManagerApp(const CTestManagerApp&) = delete;
    CTestManagerApp& operator=(const CTestManagerApp&) = delete;

    // Start-up with the instance lock in `lockFolder` (CInstanceGuard::DefaultFolder in the
    // program). False when the program is to exit: another instance runs (after the message).
    bool InitInstance(const std::string& lockFolder);
    // Closes the UI side of the dispatcher, stops and joins every link thread, and destroys the
    // main frame. Safe to call twice; the destructor calls it.
    void ExitInstance();

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

  private:
    IClock& m_clock;
    CCaptionFit m_captionFit;
    CInstanceGuard m_instanceGuard;
    std::unique_ptr<CMainFrame> m_mainFrame;
    bool m_attached = false;
};

}  // namespace xdsl
