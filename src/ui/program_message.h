// The program's message boxes: the main window's caption on every box a window shows for its own
// checks.
#pragma once

#include <QString>

#include "platform/program_title.h"

class QWidget;

namespace xdsl {

// A modal box owned by `owner` with the program's caption, `text` and one OK button; returns
// when it has been closed. UI thread only.
void ShowProgramMessage(QWidget* owner, const QString& text);

}  // namespace xdsl
