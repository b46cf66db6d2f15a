// The tester and the record files speak 8-bit text; widgets show it one byte per character
// (Latin-1), so that no byte is lost or changed on its way to the screen and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace xdsl {

// Tester or file bytes as widget text.
QString TesterText(std::string_view bytes);
// Widget text as tester bytes; a character beyond Latin-1 becomes "?".
std::string TesterBytes(const QString& text);

}  // namespace xdsl
