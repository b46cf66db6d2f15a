// The box that waits, after the port has opened, until the tester reports its modem ready: it
// repeats the handshake request every 2 s, closes on the answer with status 0, and after 60 s
// drops the link, shows "Failed, try again!" for 3 s and closes. Modal, shown by the Connect
// command; Enter or Esc closes it while it waits, leaving the link as it is. While it waits it
// shows the seconds gone and says that Esc closes it. UI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <optional>

#include "link/handshake.h"
#include "link/link_events.h"
#include "platform/clock.h"

class QLabel;

namespace xdsl {

class CModemInitDlg : public QDialog, private ILinkEvents {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kFailureShown{3000};

    // All timing, the failure display included, comes from `clock`.
    explicit CModemInitDlg(QWidget* parent = nullptr, IClock& clock = SystemClock());
    ~CModemInitDlg() override;

    const CHandshake& Handshake() const { return m_handshake; }
    QString Text() const;
    // The line above the text (seconds waited so far) and the one below it (what Esc does); both
    // are hidden once the wait has failed.
    QLabel* ElapsedLine() const { return m_elapsed; }
    QLabel* HintLine() const { return m_hint; }
    WindowHandle Window() const { return m_window ? m_window->Handle() : 0; }

    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The handshake window hears the tester's handshake answers.
    void OnLinkFrame(const LinkFrame& frame) override;
    void OnPoll();
    void ShowElapsed();

    IClock& m_clock;
    CHandshake m_handshake;
    QLabel* m_text;
    QLabel* m_elapsed;
    QLabel* m_hint;
    std::chrono::milliseconds m_openedAt{0};
    QTimer m_poll;
    std::chrono::milliseconds m_failedAt{0};
    std::optional<CLinkWindow> m_window;  // registered once the handshake has started
};

}  // namespace xdsl
