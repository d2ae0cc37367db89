#pragma once

#include <QByteArray>
#include <QString>

// The archive server speaks one byte per character in the Windows-1252 code page. Every
// byte value converts to a character and back unchanged (the five codes Windows-1252
// leaves undefined stand for the control characters of the same value), so text read
// from a reply can be sent again byte for byte.
namespace archive {

QByteArray toWire(const QString &text);
QString fromWire(const QByteArray &bytes);

// Whether every character of text has a byte of its own on the wire.
bool fitsWire(const QString &text);

} // namespace archive
