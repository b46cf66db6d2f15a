// The program's name and its message boxes: the caption of the main window and of every box a
// window shows for its own checks.
#pragma once

#include <QString>

class QWidget;

namespace xdsl {

inline constexpr const char* kProgramCaption = "Varnel xDSL Test Management Software";

// A modal box owned by `owner` with the program's caption, `text` and one OK button; returns
// when it has been closed. UI thread only.
void ShowProgramMessage(QWidget* owner, const QString& text);

}  // namespace xdsl
