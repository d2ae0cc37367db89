#pragma once

#include <QString>

// Whether path names (after following links) a regular file that this process can open for
// reading. Named pipes, devices and sockets are not: opening one may wait for a writer for
// ever, and none holds a picture or an album. Nor are folders, dangling links and files
// whose permissions or folders keep this process out.
bool isReadableRegularFile(const QString &path);
