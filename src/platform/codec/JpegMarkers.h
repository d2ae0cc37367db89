#pragma once

#include <QByteArray>
#include <QString>

// Walks a JPEG's marker segments (not its compressed data) to tell its variant and to
// notice a file cut short.
namespace imaging::detect {

// Where the JPEG in head starts: 0 for a file that starts as a JPEG should; the offset of
// the start-of-image marker when other bytes come first and a JPEG follows them (other
// viewers show such files); -1 when head holds no JPEG.
// head holds the first bytes, path (if not empty) is read for segments beyond them.
qint64 jpegStart(const QByteArray &head, const QString &path);

// 8 baseline, 11 progressive, 27 EXIF, 28 EXIF progressive, 31 CMYK; head holds the
// first bytes, path (if not empty) is read for segments that lie beyond them.
int jpegTypeCode(const QByteArray &head, const QString &path);

// Whether the compressed data is followed by its end-of-image marker. libjpeg fills a
// cut-off picture with grey and calls it a warning, so a truncated file would otherwise
// load as if it were whole.
bool jpegHasEndMarker(const QByteArray &file);

} // namespace imaging::detect
