/*
 * Keeps a template-sized form inside a scroll area; AllowGrowth lifts the fixed size and makes
 * later resizes of the form reach Relayout through the event filter.
 */
#include "ui/form_view.h"

#include <QEvent>

namespace xdsl {

CFormView::CFormView(int templateWidth, int templateHeight, QWidget* parent)
    : QScrollArea(parent),
      m_units(font()),
      m_form(new QWidget),
      m_templateSize(m_units.Size(templateWidth, templateHeight)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    m_form->setFixedSize(m_templateSize);
    setWidget(m_form);
}

void CFormView::AllowGrowth(QSize leastSize) {
    // The default QSize is (-1, -1), so expandedTo then leaves the template size as it is.
    m_templateSize = m_templateSize.expandedTo(leastSize);
    m_form->setMinimumSize(m_templateSize);
    m_form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_form->installEventFilter(this);
    setWidgetResizable(true);
}

bool CFormView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form && event->type() == QEvent::Resize) {
        Relayout(m_form->size() - m_templateSize);
    }
    return QScrollArea::eventFilter(watched, event);
}

void CFormView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (!m_initialUpdated) {
        // Set before the call, so a show event raised inside it cannot run it again.
        m_initialUpdated = true;
        OnInitialUpdate();
    }
}

}  // namespace xdsl
