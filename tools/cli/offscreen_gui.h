// Qt Gui without a display, for the subcommands that draw (the bit chart's PNG, and later PDF
// reports): fonts, QImage, QPainter and QPdfWriter work, no window is shown and no display is
// needed whatever the environment says.
#pragma once

#include <memory>

class QGuiApplication;

namespace xdsl::cli {

// Made on the main thread once the command line is parsed and, for a subcommand that talks to
// the tester, after its CLinkSession (so that Qt's threads, if any, inherit the blocked signals);
// at most one at a time. Chooses Qt's offscreen platform before Qt Gui starts. Never shows
// anything; the event loop is not run.
class COffscreenGui {
  public:
    COffscreenGui();
    ~COffscreenGui();
    COffscreenGui(const COffscreenGui&) = delete;
    COffscreenGui& operator=(const COffscreenGui&) = delete;

  private:
    int m_argc = 1;
    char m_name[11] = "xdsltm-cli";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_application;
};

}  // namespace xdsl::cli
