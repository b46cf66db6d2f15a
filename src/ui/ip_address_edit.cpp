/*
 * Joins four frameless line edits into one control that looks like a single edit box. The part
 * texts are the only store of the address: SetAddress and Clear write them, GetAddress and IsBlank
 * read them back. Key presses in a part come first to eventFilter, and OnPartKey either consumes
 * them or leaves them to the line edit, whose validator then checks the input. Focus changes in a
 * part repaint the whole control, because paintEvent draws the shared frame.
 */
#include "ui/ip_address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QValidator>
#include <optional>

namespace xdsl {
namespace {

constexpr int kPartDigits = 3;

// One part: up to three digits worth at most 255, or nothing.
class CPartValidator final : public QValidator {
  public:
    using QValidator::QValidator;

    // An empty part is acceptable, so it can be cleared while typing. The length check comes first
    // and keeps the sum at 999 or less, so int cannot overflow: "255" builds 2, 25, 255 and
    // passes, while "256" is Invalid rather than Intermediate, so the line edit does not take the
    // last digit.
    State validate(QString& input, int&) const override {
        if (input.size() > kPartDigits) {
            return Invalid;
        }
        int value = 0;
        for (QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        return value <= 255 ? Acceptable : Invalid;
    }
};

int PartValue(const QLineEdit* part) {
    return part->text().isEmpty() ? 0 : part->text().toInt();
}

// "a.b.c.d" with blanks around it, each part 0 to 255 in at most three digits.
std::optional<CIpAddressEdit::Address> ParseDottedAddress(const QString& text) {
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    CIpAddressEdit::Address address{};
    CPartValidator validator;
    for (size_t i = 0; i < address.size(); ++i) {
        QString part = parts[static_cast<qsizetype>(i)];
        int position = 0;
        if (part.isEmpty() || validator.validate(part, position) != QValidator::Acceptable) {
            return std::nullopt;
        }
        address[i] = static_cast<uint8_t>(part.toInt());
    }
    return address;
}

}  // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    auto* validator = new CPartValidator(this);
    for (size_t i = 0; i < m_parts.size(); ++i) {
        auto* part = new QLineEdit(this);
        part->setFrame(false);
        // The parts draw no background of their own: the control's one panel shows through.
        QPalette palette = part->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        part->setPalette(palette);
        part->setAlignment(Qt::AlignCenter);
        part->setValidator(validator);
        part->setInputMethodHints(Qt::ImhDigitsOnly);
        part->installEventFilter(this);
        m_parts[i] = part;
        const int index = static_cast<int>(i);
        // A full part hands the typing on to the next one.
        connect(part, &QLineEdit::textEdited, this, [this, index, part] {
            // textEdited fires for typing but not for setText, so SetAddress does not move the
            // focus. The cursor test keeps a digit inserted in the middle of a part from jumping
            // ahead; once "192" is typed in order, the next part gets the focus with its text
            // selected, ready to be overwritten.
            if (index < 3 && part->text().size() == kPartDigits && part->cursorPosition() == kPartDigits) {
                FocusPart(index + 1, -1);
            }
        });
        if (i < m_dots.size()) {
            m_dots[i] = new QLabel(QStringLiteral("."), this);
            m_dots[i]->setAlignment(Qt::AlignCenter);
        }
    }
    setFocusProxy(m_parts[0]);
}

void CIpAddressEdit::SetAddress(const Address& address) {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        m_parts[i]->setText(QString::number(address[i]));
    }
}

CIpAddressEdit::Address CIpAddressEdit::GetAddress() const {
    Address address{};
    for (size_t i = 0; i < m_parts.size(); ++i) {
        address[i] = static_cast<uint8_t>(PartValue(m_parts[i]));
    }
    return address;
}

void CIpAddressEdit::Clear() {
    for (QLineEdit* part : m_parts) {
        part->clear();
    }
}

bool CIpAddressEdit::IsBlank() const {
    for (const QLineEdit* part : m_parts) {
        if (!part->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

void CIpAddressEdit::FocusPart(int index, int position) {
    QLineEdit* part = Part(index);
    // The focus moves first, with a reason for which QLineEdit makes no selection of its own, so
    // the cursor or selection set next stands.
    part->setFocus(Qt::OtherFocusReason);
    if (position < 0) {
        part->selectAll();
    } else {
        part->setCursorPosition(position);
    }
}

bool CIpAddressEdit::PasteAddress() {
    std::optional<Address> address = ParseDottedAddress(QApplication::clipboard()->text());
    if (!address) {
        // False lets the key reach the line edit's own paste, so the clipboard can still fill a
        // single part, subject to the validator.
        return false;
    }
    SetAddress(*address);
    FocusPart(3, kPartDigits);
    return true;
}

bool CIpAddressEdit::OnPartKey(int index, QKeyEvent* event) {
    QLineEdit* part = Part(index);
    // A selection rules out both edges, so Backspace deletes the selected text and an arrow key
    // drops the selection before the focus can leave the part.
    const bool atStart = part->cursorPosition() == 0 && !part->hasSelectedText();
    const bool atEnd = part->cursorPosition() == part->text().size() && !part->hasSelectedText();
    if (event->matches(QKeySequence::Paste)) {
        return PasteAddress();
    }
    switch (event->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            // The dot between parts is typed to move on; an empty part stays where it is.
            if (index < 3 && !part->text().isEmpty()) {
                FocusPart(index + 1, -1);
            }
            // Consumed in the last part and in an empty one too, so neither character reaches the
            // text.
            return true;
        case Qt::Key_Backspace:
            if (atStart && index > 0) {
                FocusPart(index - 1, static_cast<int>(Part(index - 1)->text().size()));
                return true;
            }
            return false;
        case Qt::Key_Left:
            // With Shift or Ctrl held the key stays with the line edit, for selecting or word
            // moves.
            if (atStart && index > 0 && event->modifiers() == Qt::NoModifier) {
                FocusPart(index - 1, static_cast<int>(Part(index - 1)->text().size()));
                return true;
            }
            return false;
        case Qt::Key_Right:
            if (atEnd && index < 3 && event->modifiers() == Qt::NoModifier) {
                FocusPart(index + 1, 0);
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool CIpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (watched != m_parts[i]) {
            continue;
        }
        if (event->type() == QEvent::KeyPress) {
            return OnPartKey(static_cast<int>(i), static_cast<QKeyEvent*>(event));
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            update();  // the frame shows the focus of any part
        }
    }
    // Focus events are only observed here: they go on to the part, which needs them for its
    // cursor.
    return QWidget::eventFilter(watched, event);
}

void CIpAddressEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus)) {
        option.state |= QStyle::State_HasFocus;
    }
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

void CIpAddressEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    const int dotWidth = fontMetrics().horizontalAdvance(u'.') + 2;
    const int partWidth = std::max(0, (inner.width() - 3 * dotWidth) / 4);
    // Any pixels left over go to the last part, so the parts fill the frame.
    int x = inner.left();
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // QRect::right() is the last pixel inside, hence the + 1. With an inner width of 198 from
        // x = 1 and dots of 5, three parts get (198 - 15) / 4 = 45, and the last starts at 151 and
        // gets 199 - 151 = 48.
        const int width = i == 3 ? inner.right() + 1 - x : partWidth;
        m_parts[i]->setGeometry(x, inner.top(), width, inner.height());
        x += width;
        if (i < m_dots.size()) {
            m_dots[i]->setGeometry(x, inner.top(), dotWidth, inner.height());
            x += dotWidth;
        }
    }
}

QSize CIpAddressEdit::sizeHint() const {
    const QFontMetrics& metrics = fontMetrics();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // Each part gets room for three digits and a small margin; the dot width matches the one in
    // resizeEvent.
    const int width =
        4 * (metrics.horizontalAdvance(QStringLiteral("000")) + 6) + 3 * (metrics.horizontalAdvance(u'.') + 2);
    return QSize(width + 2 * frame, m_parts[0]->sizeHint().height() + 2 * frame);
}

}  // namespace xdsl
