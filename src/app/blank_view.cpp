#include "app/blank_view.h"

#include <QLabel>

#include "ui/dialog_units.h"

namespace xdsl {

CKM518B20100127View::CKM518B20100127View(QWidget* parent) : QWidget(parent) {
    // The form's one static text, which has no text.
    new QLabel(this);
}

QSize CKM518B20100127View::sizeHint() const {
    return CDialogUnits(font()).Size(492, 262);
}

}  // namespace xdsl
