#pragma once

#include <QByteArray>
#include <QFile>

namespace imaging {

// The bytes of an open file, mapped where the file can be (only read, and valid while the
// file stays open), read whole where it cannot. The file's position is left where it
// stood, for a reader on the same file that reads on from there.
QByteArray mappedBytes(QFile &file);

} // namespace imaging
