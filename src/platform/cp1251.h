#pragma once
// The instrument keeps its soil and object names as 8-bit Windows-1251 text.

#include <QByteArray>
#include <QString>

namespace Cp1251 {
// Decodes Windows-1251 bytes; bytes with no character in the code page (0x98) become U+FFFD.
QString decode(const char* data, qsizetype size);
QString decode(const QByteArray& bytes);
// Encodes to Windows-1251; characters the code page lacks become '?'.
QByteArray encode(const QString& text);
// Decodes a zero-terminated entry of a fixed-size field (stops at the first zero byte or at
// maxBytes, whichever comes first).
QString decodeField(const unsigned char* field, qsizetype maxBytes);
} // namespace Cp1251
