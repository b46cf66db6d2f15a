// Helpers of the widget tests: answering the modal boxes that a command opens, and running the
// event loop until a condition holds.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace xdsl::test {

// While it lives, answers the next modal widget of type T with `answer` as soon as it is up
// (once). Create it before the command that opens the widget.
template <typename T>
class CModalAnswer {
  public:
    explicit CModalAnswer(std::function<void(T*)> answer) : m_timer(new QTimer) {
        QTimer* timer = m_timer;
        QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
            if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->stop();
                answer(widget);
            }
        });
        timer->start(10);
    }
    ~CModalAnswer() { delete m_timer; }
    CModalAnswer(const CModalAnswer&) = delete;
    CModalAnswer& operator=(const CModalAnswer&) = delete;

  private:
    QTimer* m_timer;
};

// What a message box showed.
struct BoxSeen {
    bool shown = false;
    QString caption;
    QString text;
    QWidget* owner = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int width = 0;
    QFont font;
};

// Records the next message box and closes it with `button`.
class CMessageBoxAnswer {
  public:
    explicit CMessageBoxAnswer(QMessageBox::StandardButton button)
        : m_seen(std::make_shared<BoxSeen>()), m_answer([seen = m_seen, button](QMessageBox* box) {
              seen->shown = true;
              seen->caption = box->windowTitle();
              seen->text = box->text();
              seen->owner = box->parentWidget();
              seen->icon = box->icon();
              seen->width = box->width();
              seen->font = box->font();
              box->button(button)->click();
          }) {}

    const BoxSeen& Seen() const { return *m_seen; }

  private:
    std::shared_ptr<BoxSeen> m_seen;
    CModalAnswer<QMessageBox> m_answer;
};

// Runs the event loop until `done` holds or `timeout` has passed (a guard against hanging, not a
// measure); returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeout.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

// Runs the event loop for a while, for checks that something does not happen by itself.
inline void RunEvents(std::chrono::milliseconds duration) {
    WaitUntil([] { return false; }, duration);
}

}  // namespace xdsl::test
