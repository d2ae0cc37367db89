#pragma once

#include <QByteArray>
#include <QString>

// Album files are plain text whose paths are kept upper-cased, as the program has always
// written them. On a file system whose names are case-sensitive such a path is found again
// by matching each of its components without regard to case.
namespace albumtext {

// A line of an album file as text: UTF-8 where the bytes are valid UTF-8, else the
// single-byte Windows code page older albums were written in.
QString decodeLine(const QByteArray &bytes);

// The existing file or folder a stored path names, matching each component without regard
// to case (an exact match wins); the path as given when nothing on disk matches.
QString resolvePath(const QString &storedPath);

} // namespace albumtext
