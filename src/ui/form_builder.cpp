#include "ui/form_builder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QtWidgets/qdrawutil.h>

#include "ui/value_box_style.h"

namespace xdsl {
namespace {

// A group box drawn as a template's: an etched frame whose top edge runs through the middle of
// the title, and the title on the form's background, one character in from the left. The
// controls inside it start just below the title as the template places them.
class CGroupFrame final : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent* event) override {
        // A box inside the group that repaints (a value that changed) touches neither the frame
        // nor the title: nothing of them is drawn again.
        QFontMetrics metrics = fontMetrics();
        QRect frame = rect().adjusted(0, metrics.height() / 2, 0, 0);
        // The title lies in the rows above metrics.height(); the frame's two lines on the edges.
        const QRect dirty = event->rect();
        const bool touchesTitle = !title().isEmpty() && dirty.top() < metrics.height();
        if (!touchesTitle && frame.adjusted(2, 2, -2, -2).contains(dirty)) {
            return;
        }
        QPainter painter(this);
        qDrawShadeRect(&painter, frame, palette(), true, 1);
        if (touchesTitle) {
            int indent = metrics.averageCharWidth();
            QRect text(indent, 0, metrics.horizontalAdvance(title()) + indent / 2, metrics.height());
            painter.fillRect(text, palette().window());
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, title());
        }
    }
};

}  // namespace

CFormBuilder::CFormBuilder(QWidget* surface) : m_surface(surface), m_units(surface->font()) {}

void CFormBuilder::PlaceWidget(QWidget* control, int x, int y, int width, int height) {
    control->setParent(m_surface);
    control->setGeometry(m_units.Rect(x, y, width, height));
    control->show();
}

QLabel* CFormBuilder::Label(int x, int y, const QString& text) {
    auto* label = Place(new QLabel, x, y, 0, 8);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetLabelText(label, text);
    return label;
}

QLabel* CFormBuilder::Label(int x, int y, int width, int height, const QString& text, Qt::Alignment alignment) {
    auto* label = Place(new QLabel(text), x, y, width, height);
    label->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    return label;
}

QLineEdit* CFormBuilder::Edit(int x, int y, int width, int height) {
    return Place(new QLineEdit, x, y, width, height);
}

QLineEdit* CFormBuilder::ReadOnlyEdit(int x, int y, int width, int height) {
    QLineEdit* edit = Edit(x, y, width, height);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    // Values change every few seconds: the panel is drawn once and its text on each change.
    edit->setStyle(ValueBoxStyle());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

QGroupBox* CFormBuilder::GroupBox(int x, int y, int width, int height, const QString& title) {
    auto* box = Place(new CGroupFrame(title), x, y, width, height);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    box->lower();
    return box;
}

QPushButton* CFormBuilder::Button(int x, int y, int width, int height, const QString& text, bool isDefault) {
    auto* button = Place(new QPushButton(text), x, y, width, height);
    button->setDefault(isDefault);
    button->setAutoDefault(false);
    return button;
}

void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
}

void TabToCheckedButton(QButtonGroup* group) {
    // Only the checked button is a Tab stop; the others take the focus by click or arrow key.
    auto follow = [group] {
        QAbstractButton* checked = group->checkedButton();
        for (QAbstractButton* button : group->buttons()) {
            button->setFocusPolicy(checked == nullptr || button == checked ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, group, follow);
    follow();
}

}  // namespace xdsl
