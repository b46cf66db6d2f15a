#include "app/blank_view.h"

#include <QLabel>

#include "ui/dialog_units.h"

namespace xdsl {

CBlankView::CBlankView(QWidget* parent) : QWidget(parent) {
    // The form's one static text, which has no text.
    new QLabel(this);
}

QSize CBlankView::sizeHint() const {
    return CDialogUnits(font()).Size(492, 262);
}

}  // namespace xdsl
