// The program's pictures as icons. Each holds a drawing for every pixel size it is shown at (the
// files under :/toolbar/<size>/ and :/hicolor/<size>x<size>/apps/), so that Qt picks one drawn for
// the screen's scale instead of enlarging a small one. UI thread only.
#pragma once

#include <QIcon>
#include <QString>

namespace xdsl {

// The toolbar picture `name` (connect, disconnect, physical_info, set, channel_bits, file_browse,
// line_history, about); a null icon for an unknown name.
QIcon ToolbarIcon(const QString& name);

// The program icon: the pictures that the desktop's icon theme gets as com.example.xdsltm.
QIcon ProgramIcon();

}  // namespace xdsl
