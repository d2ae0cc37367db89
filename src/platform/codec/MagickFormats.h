#pragma once

#include "platform/codec/ImageCodec.h"

#include <optional>

// Formats read through ImageMagick: TGA, WPG, WMF, Utah RLE and the preview of an EPS
// file; PCX and DCX files (one page at a time), whose headers are read here too, are
// decoded by the program (PcxDecoder.h), and CALS files by libtiff (CalsPages.h). Every header ImageMagick would trust is checked first
// (HeaderChecks.h), and the bytes are handed over with the coder named. A page larger than
// ImageMagick may take is refused with the program's own message, never the library's.
namespace imaging::formats::magickio {

bool reads(int fileType);
// BMP, ICO and Netpbm files are read by Qt first; these functions read them too (one page),
// for the files whose headers or data Qt's readers refuse.
bool readsAfterQt(int fileType);
// Whether the file's header declares a page larger than ImageMagick may take (a failure
// to read it is then for that reason, whatever another reader said).
bool beyondPageLimit(const QString &path, int fileType);
// The refusal of a file no reader recognised whose first bytes are those of a TGA the file
// is too short for: for its size when ImageMagick would not take the page it declares, else
// as damaged or truncated, as a TGA cut short that is recognised is. nullopt for any other.
std::optional<Status> cutShortTga(const QString &path);
Result<int> pageCount(const QString &path, int fileType);
Result<FileInfo> fileInfo(const QString &path, int fileType, int page);
Result<DecodedPage> loadPage(const QString &path, int fileType, const LoadRequest &request);

} // namespace imaging::formats::magickio
