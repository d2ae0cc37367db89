#pragma once

#include <QByteArray>

class QFileDevice;

namespace archive {

// Writes all of bytes to file. A short write (the disk filled up part-way) is followed by
// another for the rest, which then fails with the system's reason: false means not all
// went, and file.errorString() says why.
bool writeAll(QFileDevice &file, const QByteArray &bytes);

} // namespace archive
