// The program's title, in one place for every layer: with its trailing blank it is the
// application's name (the caption of boxes that name none of their own, the print job's title);
// without it, the main window's caption.
#pragma once

namespace xdsl {

inline constexpr const char* kAppName = "Varnel xDSL Test Management Software ";
inline constexpr const char* kProgramCaption = "Varnel xDSL Test Management Software";

}  // namespace xdsl
