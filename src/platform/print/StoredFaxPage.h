#pragma once

#include "platform/print/PdfImagePages.h"

#include <QString>

namespace print {

// Page `page` (1-based) of a TIFF file as a PDF image without decoding it, when the page is
// stored as a single strip of CCITT Group 4 data: a PDF carries that code unchanged, as
// tiff2pdf does, so a scanned document prints to a file of its own size in a moment. A null
// image when the page is stored any other way (it is then decoded and coded again).
PdfImage storedFaxPage(const QString &path, int page);

} // namespace print
