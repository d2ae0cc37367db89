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

// Why text cannot go on the wire as the field called field, naming the field and the first
// character at fault: one the code page has no byte for (it would arrive as another), or a
// control character (a line break or a zero ends or splits a message, so a second request
// could ride on the first). Empty when text may go. Checked before anything is sent, saved,
// filed or deleted, so a refusal leaves everything as it was.
QString wireRefusal(const QString &field, const QString &text);

} // namespace archive
