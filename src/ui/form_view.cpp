#include "ui/form_view.h"

namespace xdsl {

CFormView::CFormView(int templateWidth, int templateHeight, QWidget* parent)
    : QScrollArea(parent), m_units(font()), m_form(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    m_form->setFixedSize(m_units.Size(templateWidth, templateHeight));
    setWidget(m_form);
}

void CFormView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (!m_initialUpdated) {
        m_initialUpdated = true;
        OnInitialUpdate();
    }
}

}  // namespace xdsl
