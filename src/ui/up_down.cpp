/*
 * Steps a number by two auto-repeating buttons or by the Up and Down keys of a line edit, its
 * buddy. Both ways meet in Step, which reads the current value through Position, where a typed
 * number takes precedence over m_position, and stores and shows the result through SetPosition.
 */
#include "ui/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

#include "link/settings_record.h"

namespace xdsl {

CUpDown::CUpDown(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (auto [button, arrow, delta] : {std::tuple{m_up, Qt::UpArrow, 1}, std::tuple{m_down, Qt::DownArrow, -1}}) {
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, step = delta] { Step(step); });
    }
}

void CUpDown::SetBuddy(QLineEdit* buddy) {
    if (m_buddy != nullptr) {
        m_buddy->removeEventFilter(this);
    }
    m_buddy = buddy;
    if (m_buddy != nullptr) {
        m_buddy->installEventFilter(this);
    }
}

void CUpDown::SetRange(int low, int high) {
    // Bounds given in reverse are swapped. The buddy's text is not rewritten here.
    m_low = std::min(low, high);
    m_high = std::max(low, high);
    m_position = std::clamp(m_position, m_low, m_high);
}

void CUpDown::SetPosition(int position) {
    m_position = std::clamp(position, m_low, m_high);
    if (m_buddy != nullptr) {
        m_buddy->setText(QString::number(m_position));
    }
}

int CUpDown::Position() const {
    if (m_buddy != nullptr) {
        const std::optional<int32_t> typed = ParseSettingsInteger(m_buddy->text().toStdString());
        if (typed) {
            // A typed number comes back as it is, even outside the range; SetPosition does the
            // clamping.
            return *typed;
        }
    }
    return m_position;
}

void CUpDown::Step(int delta) {
    // The sum is made in 64 bits, so 2147483647 + 1 cannot overflow. With a range of 0 to 10 and
    // 50 typed, a step up makes 51 and shows 10.
    SetPosition(static_cast<int>(std::clamp<int64_t>(int64_t{Position()} + delta, m_low, m_high)));
    if (m_buddy != nullptr) {
        m_buddy->selectAll();
    }
}

bool CUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUpDown::resizeEvent(QResizeEvent* event) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(event);
}

}  // namespace xdsl
