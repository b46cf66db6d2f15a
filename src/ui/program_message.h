// The program's message boxes: the main window's caption on every box a window shows for its own
// checks, and the forms' standard prompt for an integer.
#pragma once

#include <QString>
#include <string_view>

#include "platform/program_title.h"

class QWidget;

namespace xdsl {

// A modal box owned by `owner` with the program's caption, `text` and one OK button; returns
// when it has been closed. UI thread only.
void ShowProgramMessage(QWidget* owner, const QString& text);

// The forms' prompt for a box whose text is no whole number: "Please enter an integer.", after
// "VPI: " when `field` names the box, in a box that names no caption of its own (the
// application's name) with the warning icon and one OK button. UI thread only.
void ShowIntegerPrompt(QWidget* owner, std::string_view field = {});

}  // namespace xdsl
