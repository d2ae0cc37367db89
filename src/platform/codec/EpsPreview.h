#pragma once

#include "platform/base/Result.h"

#include <QByteArray>

// Encapsulated PostScript with a DOS binary header carries a raster (TIFF) or metafile
// (WMF) preview of its page beside the PostScript. The preview is what this program shows:
// it has no PostScript interpreter.
namespace imaging::eps {

struct Preview {
    QByteArray bytes;
    const char *magick = "";   // "TIFF" or "WMF"
};

bool hasReadablePreview(const QByteArray &head);

// The preview of a whole DOS EPS file, checked against the file's size.
Result<Preview> preview(const QByteArray &file);

} // namespace imaging::eps
