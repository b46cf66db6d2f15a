// Places the controls of a form or dialog at the rectangles of its template, given in dialog
// units (ui/dialog_units.h). Each control is made a child of the surface and shown with it.
// Group boxes are frames only: the controls inside them stay children of the surface, so radio
// buttons that form a group need a QButtonGroup of their own.
#pragma once

#include <QString>

#include "ui/dialog_units.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace xdsl {

class CFormBuilder {
  public:
    // Controls go onto `surface` (a form view's Form(), or a dialog); units from its font.
    explicit CFormBuilder(QWidget* surface);

    const CDialogUnits& Units() const { return m_units; }
    QWidget* Surface() const { return m_surface; }

    // Puts `control` at the rectangle and returns it; it becomes a child of the surface.
    template <typename T>
    T* Place(T* control, int x, int y, int width, int height) {
        PlaceWidget(control, x, y, width, height);
        return control;
    }

    // A static text with its top-left corner at (x, y), as wide as its text (see SetLabelText).
    QLabel* Label(int x, int y, const QString& text = {});
    // A static text filling the rectangle, aligned as given (top of the rectangle, like a template's).
    QLabel* Label(int x, int y, int width, int height, const QString& text, Qt::Alignment alignment = Qt::AlignLeft);
    // A single-line edit box with a border that scrolls its text sideways.
    QLineEdit* Edit(int x, int y, int width, int height);
    // An edit box that shows a value and takes no typing, on the form's background like a read-only
    // box. A click still gives it the focus (to select and copy); Tab passes it by.
    QLineEdit* ReadOnlyEdit(int x, int y, int width, int height);
    // A titled frame, kept beneath the controls it surrounds and transparent to the mouse.
    QGroupBox* GroupBox(int x, int y, int width, int height, const QString& title = {});
    QPushButton* Button(int x, int y, int width, int height, const QString& text, bool isDefault = false);

  private:
    void PlaceWidget(QWidget* control, int x, int y, int width, int height);

    QWidget* m_surface;
    CDialogUnits m_units;
};

// Relabels a static text made by Label(x, y, ...): it keeps its top-left corner and takes the
// width of the new text.
void SetLabelText(QLabel* label, const QString& text);

// Tab and Backtab stop in a group of choices at its checked button only (at each button while none
// is checked), as in a dialog of radio buttons; the arrow keys then move the choice.
void TabToCheckedButton(QButtonGroup* group);

}  // namespace xdsl
