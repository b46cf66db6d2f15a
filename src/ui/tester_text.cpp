/*
 * Both conversions pass the length explicitly, so zero bytes inside the text do not cut it short.
 */
#include "ui/tester_text.h"

namespace xdsl {

QString TesterText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TesterBytes(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace xdsl
