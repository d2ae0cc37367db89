#pragma once

#include "platform/codec/ImageCodec.h"

// PDF pages through Poppler, rendered at kRenderDpi (lower when a page would exceed the
// program's pixel caps, or when only a thumbnail is wanted).
namespace imaging::formats::pdf {

constexpr double kRenderDpi = 200.0;

void initialise();
Result<int> pageCount(const QString &path);
Result<FileInfo> fileInfo(const QString &path, int page);
Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request);

} // namespace imaging::formats::pdf
