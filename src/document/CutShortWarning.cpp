/*
 * Builds the warning for a multi-page file that is cut short, from the number of unreadable pages
 * and the number of pages that can be read.
 */
#include "document/CutShortWarning.h"

#include "platform/codec/ImageCodec.h"

namespace {

const QString kCutShort = QStringLiteral(
    "%1 of \"%2\" could not be read: the file is cut short.\r"
    "The document holds the %3 that could be read, and saving it writes only those.");

QString pages(int count)
{
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

} // namespace

QString cutShortWarning(const QString &path)
{
    const int missing = imaging::unreadablePages(path);
    if (missing <= 0)
        return {};
    const Result<int> readable = imaging::pageCount(path);
    // A failed page count reads as "0 pages"; pages() gives "1 page" for one and, for example, "3
    // pages" for three.
    return kCutShort.arg(pages(missing), path, pages(readable.ok() ? *readable : 0));
}
