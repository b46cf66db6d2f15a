#include "app/modem_init_dlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QtWidgets/qdrawutil.h>

#include "link/link_manager.h"
#include "ui/dialog_units.h"

namespace xdsl {
namespace {

// Often enough that the 2 s requests and the 60 s limit keep their pace; cheap on the UI thread.
constexpr std::chrono::milliseconds kPollPeriod{100};
constexpr const char* kEscHint = "Esc closes this box; the link stays connected.";

}  // namespace

CModemInitDlg::CModemInitDlg(QWidget* parent, IClock& clock)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_clock(clock), m_handshake(clock) {
    setModal(true);
    CDialogUnits du(font());
    setFixedSize(du.Size(256, 65));
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setGeometry(du.Rect(7, 26, 242, 15));
    // A person waits up to a minute here: the time so far above the text, the way out below it.
    m_elapsed = new QLabel(this);
    m_elapsed->setAlignment(Qt::AlignCenter);
    m_elapsed->setGeometry(du.Rect(7, 9, 242, 10));
    m_hint = new QLabel(QString::fromLatin1(kEscHint), this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setGeometry(du.Rect(7, 45, 242, 10));
    QPalette quiet = palette();
    quiet.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    m_elapsed->setPalette(quiet);
    m_hint->setPalette(quiet);

    m_openedAt = m_clock.Now();
    ShowElapsed();
    m_handshake.Start();
    connect(&m_poll, &QTimer::timeout, this, &CModemInitDlg::OnPoll);
    m_poll.start(kPollPeriod);
    m_text->setText(QString::fromLatin1(m_handshake.Text()));
    m_window.emplace(static_cast<ILinkEvents&>(*this));
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->SetHandshakeWindow(m_window->Handle());
    }
}

CModemInitDlg::~CModemInitDlg() = default;

QString CModemInitDlg::Text() const {
    return m_text->text();
}

void CModemInitDlg::OnLinkFrame(const LinkFrame& frame) {
    if (m_handshake.OnFrame(frame.bytes.data(), frame.bytes.size())) {
        if (CLinkManager* link = CLinkManager::Instance()) {
            link->SetHandshakeWindow(0);
        }
        m_poll.stop();
        accept();
    }
}

void CModemInitDlg::ShowElapsed() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_clock.Now() - m_openedAt).count();
    auto limit = std::chrono::duration_cast<std::chrono::seconds>(CHandshake::kTimeout).count();
    QString text = QStringLiteral("Waiting for the tester: %1 s of %2 s").arg(seconds).arg(limit);
    if (m_elapsed->text() != text) {
        m_elapsed->setText(text);
    }
}

void CModemInitDlg::OnPoll() {
    if (m_handshake.GetState() == CHandshake::Waiting) {
        if (m_handshake.Poll() == CHandshake::TimedOut) {
            m_text->setText(QString::fromLatin1(m_handshake.Text()));
            m_failedAt = m_clock.Now();
            // The link has been dropped and Esc no longer closes the box.
            m_elapsed->hide();
            m_hint->hide();
        } else {
            ShowElapsed();
        }
        return;
    }
    if (m_handshake.GetState() == CHandshake::TimedOut && m_clock.Now() - m_failedAt >= kFailureShown) {
        m_poll.stop();
        accept();
    }
}

void CModemInitDlg::reject() {
    // While the failure is shown the box takes no input; it closes by itself.
    if (m_handshake.GetState() == CHandshake::Waiting) {
        QDialog::reject();
    }
}

void CModemInitDlg::keyPressEvent(QKeyEvent* event) {
    // Enter closes the box as a dialog's OK would; it has no button to take it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_handshake.GetState() == CHandshake::Waiting) {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CModemInitDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // A static edge around a sunken client edge.
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
    qDrawWinPanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), true);
}

void CModemInitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the main window, where the user is looking; on the screen when it has none.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner != nullptr && owner->isVisible()) {
        move(owner->frameGeometry().center() - rect().center());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

}  // namespace xdsl
