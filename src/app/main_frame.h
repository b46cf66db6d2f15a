// The main window: menu, toolbar and status bar, the MDI area with at most one child window, and
// the commands that connect, disconnect and open the function windows. Owned by the application
// object; UI thread only. The views reach it only through IFrameServices.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <map>

#include "platform/clock.h"
#include "ui/frame_services.h"

class QLabel;
class QMdiArea;
class QToolBar;

namespace xdsl {

class CChildFrame;

class CMainFrame : public QMainWindow, public IFrameServices {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kOpenDelay{1000};
    static constexpr std::chrono::milliseconds kIdlePeriod{250};

    // Builds the bars and starts the keep-alive thread. `clock` times the handshake box; `timers`
    // run the views' timers.
    explicit CMainFrame(IClock& clock = SystemClock(), ITimerSource& timers = QtTimers());

    // The action of a command id (shared by menu and toolbar), or nullptr.
    QAction* Action(int commandId) const;
    QMdiArea* MdiArea() const { return m_mdiArea; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QLabel* MessagePane() const { return m_messagePane; }

    // The child window on show, or nullptr; there is never more than one.
    CChildFrame* ActiveChild() const;
    void DestroyActiveChild();
    // Replaces the active child with a new one for the link manager's view type.
    CChildFrame* OpenChildWindow();
    // Applies the enable rules to every command (run when a menu opens and on the idle timer).
    void UpdateCommandUi();

    void CloseActiveChild() override;
    void RunHandshakeDialog() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QAction* AddCommand(int commandId, const char* text, const char* icon = nullptr);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();

    void OnConnect();
    void OnDisconnect();
    void OnViewCommand(int viewType);
    void OnAbout();
    void ShowPortError(int error);
    // Lets the event loop run for `duration` without taking user input.
    void WaitWithoutInput(std::chrono::milliseconds duration);

    IClock& m_clock;
    ITimerSource& m_timers;
    QString m_exitQuestion;
    QString m_portError;
    std::map<int, QAction*> m_actions;
    QMdiArea* m_mdiArea;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_messagePane = nullptr;
    QTimer m_idleTimer;
};

}  // namespace xdsl
