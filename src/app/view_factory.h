// The form view that a child frame creates for a view type, and the child window's caption.
#pragma once

#include <QString>
#include <QWidget>

#include "link/link_messages.h"
#include "ui/frame_services.h"

namespace xdsl {

// A new view for `viewType` (ViewPhysical, ViewSettings, ViewChannelBits, ViewRecords, ViewHistory) with
// `parent`, or nullptr for any other value. The view keeps `context` (the main frame's services
// and the timer source) for its life.
QWidget* CreateFormView(int viewType, const ViewContext& context, QWidget* parent);
// The caption of the child window for `viewType`; empty for any other value.
QString ViewTitle(int viewType);

}  // namespace xdsl
