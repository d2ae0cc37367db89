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

// A server's text as a message shows it: as it came when it is a few short lines; else its
// first lines, each cut short where it is long, and how long the whole text is. Control
// characters other than line breaks show as blanks. A box of it fits on any screen.
// wholeSize: the length of the whole text when bytes are only its start.
QString serverText(const QByteArray &bytes, qint64 wholeSize = -1);

// A field of a server's reply (a name, an index value) as one short line of a message.
QString serverField(const QString &field);

// Whether every character of text has a byte of its own on the wire.
bool fitsWire(const QString &text);

} // namespace archive
