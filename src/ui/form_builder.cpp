#include "ui/form_builder.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace xdsl {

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
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

QGroupBox* CFormBuilder::GroupBox(int x, int y, int width, int height, const QString& title) {
    auto* box = Place(new QGroupBox(title), x, y, width, height);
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

}  // namespace xdsl
