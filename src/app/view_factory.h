// The form view that a child frame creates for a view type, and the child window's caption.
#pragma once

#include <QString>
#include <QWidget>

namespace xdsl {

// A new view for `viewType` (ViewPhysical, ViewSettings, ViewChannelBits, ViewRecords) with
// `parent`, or nullptr for any other value.
QWidget* CreateFormView(int viewType, QWidget* parent);
// The caption of the child window for `viewType`; empty for any other value.
QString ViewTitle(int viewType);

}  // namespace xdsl
