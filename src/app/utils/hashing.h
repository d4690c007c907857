#pragma once

#include <QString>
#include <QStringView>

namespace quillomar {

// SHA-256 of the UTF-8 bytes of text, as 64 lower-case hexadecimal digits.
QString sha256Hex(QStringView text);

} // namespace quillomar
