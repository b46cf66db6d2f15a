// The style of the read-only boxes that show the tester's values. It draws exactly what the
// program's style draws, but keeps the box's panel (its frame and fill, antialiased and the
// costliest part of a box) as a picture for each size and state, so that a value that changes
// repaints only its text. The picture is laid on the form's colour, so a box covers all of its
// rectangle and the form beneath it is not drawn again at each change. UI thread only.
#pragma once

class QStyle;

namespace xdsl {

// The one instance, made on first use for the program's style and owned by the application.
QStyle* ValueBoxStyle();

}  // namespace xdsl
