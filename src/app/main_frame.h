// The main window: menu, toolbar and status bar, the MDI area with at most one child window, and
// the commands that connect, disconnect and open the function windows. Owned by the application
// object; UI thread only. The views reach it only through IFrameServices.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "history/history_path.h"
#include "platform/clock.h"
#include "ui/frame_services.h"

class QLabel;
class QMdiArea;
class QToolBar;

namespace xdsl {

class CChildFrame;
class CHistoryService;

class CMainFrame : public QMainWindow, public IFrameServices {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kOpenDelay{1000};

    // Builds the bars and starts the keep-alive thread. `clock` times the handshake box; `timers`
    // run the views' timers; the line history is kept in `historyPath`.
    explicit CMainFrame(IClock& clock = SystemClock(), ITimerSource& timers = QtTimers(),
                        const std::string& historyPath = DefaultHistoryPath());
    ~CMainFrame() override;

    // The action of a command id (shared by menu and toolbar), or nullptr.
    QAction* Action(int commandId) const;
    QMdiArea* MdiArea() const { return m_mdiArea; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QLabel* MessagePane() const { return m_messagePane; }
    // The status-bar pane that tells the link's state: not connected, connecting to the port,
    // connected and waiting for the tester, or tester ready on the port.
    QLabel* LinkPane() const { return m_linkPane; }
    CHistoryService* History() const { return m_history.get(); }

    // The child window on show, or nullptr; there is never more than one.
    CChildFrame* ActiveChild() const;
    void DestroyActiveChild();
    // Replaces the active child with a new one for the link manager's view type.
    CChildFrame* OpenChildWindow();
    // Applies the enable rules to every command and brings the link pane up to date (run when a
    // menu opens, when the link changes state, when the child window changes and at each step of
    // connecting). Nothing runs it on a timer: an idle program does not wake up.
    void UpdateCommandUi();

    void CloseActiveChild() override;
    void RunHandshakeDialog() override;
    CLiveReference& LiveReference() override { return m_liveReference; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QAction* AddCommand(int commandId, const char* text, const char* icon = nullptr);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();

    void OnConnect();
    void OnDisconnect();
    void OnViewCommand(int viewType);
    void OnAbout();
    // View > "Record line history" chosen by the user: switches recording and remembers it.
    void OnRecordHistory(bool checked);
    void OnHistoryFailed(const QString& reason);
    void OnExport();
    void OnPreferences();
    // "Bad serial port", with the cause and remedy of a failed open of `portName` below it.
    void ShowPortError(const std::string& portName, int error);
    QString LinkStateText() const;
    // Opens the first menu of the menu bar, as F10 does on other desktops.
    void OpenMenuBar();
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
    QLabel* m_linkPane = nullptr;
    QString m_linkPort;      // the port of the last Connect that got as far as opening it
    bool m_opening = false;  // between the port dialog's OK and the end of the port open
    // A state change has been handed to the UI thread and not yet applied; further changes
    // meanwhile need no call of their own.
    std::atomic<bool> m_stateUpdatePending{false};
    std::unique_ptr<CHistoryService> m_history;
    CLiveReference m_liveReference;  // the channel-bit view's reference, across its windows
};

}  // namespace xdsl
