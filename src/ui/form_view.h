// The base of the function views: a form of fixed size, laid out in dialog units like its
// template, inside a scroll area so that a window smaller than the template scrolls instead of
// cutting the form off. The framework's first update reaches the view as OnInitialUpdate, once,
// when the view is first shown. A view is created by the view factory inside a child frame, which
// owns it; UI thread only.
#pragma once

#include <QScrollArea>

#include "ui/dialog_units.h"

namespace xdsl {

class CFormView : public QScrollArea {
    Q_OBJECT
  public:
    // A form of `templateWidth` by `templateHeight` dialog units, in the view's font.
    CFormView(int templateWidth, int templateHeight, QWidget* parent = nullptr);

    // The template's surface: the controls are its children, placed in its coordinates.
    QWidget* Form() const { return m_form; }
    const CDialogUnits& Units() const { return m_units; }
    bool IsInitialUpdated() const { return m_initialUpdated; }

  protected:
    // The form grows with the view beyond the template's size, which stays its least size (and
    // scrolls below it); the view lays its controls out again in Relayout. A view whose controls
    // reach past the template gives the larger `leastSize`.
    void AllowGrowth(QSize leastSize = {});
    // The form has a new size; `extra` is how much larger than its least size it is.
    virtual void Relayout(QSize /*extra*/) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Sets what the template leaves to the first update (the English labels, list columns, ...).
    virtual void OnInitialUpdate() {}
    void showEvent(QShowEvent* event) override;

  private:
    CDialogUnits m_units;
    QWidget* m_form;
    QSize m_templateSize;
    bool m_initialUpdated = false;
};

}  // namespace xdsl
