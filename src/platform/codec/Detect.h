#pragma once

#include <QByteArray>
#include <QString>

namespace imaging::detect {

// How many leading bytes the content test needs.
constexpr int kHeadSize = 4096;

// The file-type code for a file whose first bytes are head (up to kHeadSize). TIFF files
// give 4 here; the caller asks the TIFF codec for the compression-specific code.
// 0 for anything not recognised.
int fileTypeFromHead(const QByteArray &head, const QString &path);

} // namespace imaging::detect
