#pragma once

#include <QString>

// What a path names, as far as reading it goes.
enum class FileAccess {
    Missing,       // nothing there (a dangling link included)
    Readable,      // a regular file (also through a link) that this process can read
    NotReadable,   // something else: a folder, a named pipe, a device, a socket, or a file
                   // whose permissions or folders keep this process out
};

// Named pipes, devices and sockets are never readable here: opening one may wait for a writer
// for ever, and none holds a picture or an album. The path is asked about, not opened.
FileAccess fileAccess(const QString &path);

inline bool isReadableRegularFile(const QString &path) { return fileAccess(path) == FileAccess::Readable; }
