#include "platform/codec/PdfReader.h"

#include "platform/codec/FileStamp.h"
#include "platform/codec/MappedBytes.h"
#include "platform/codec/MemoryBudget.h"
#include "platform/codec/PageRendition.h"

#include <QFile>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace imaging::formats::pdf {
namespace {

// Rendered pages stay well inside the decoder caps: a 32-bit page this size is 240 MB.
constexpr double kMaxRenderedPixels = 60.0 * 1000 * 1000;
constexpr double kMaxRenderedSide = 20000;

// Poppler reports every syntax problem of a damaged PDF on stderr; failures that matter
// reach us as a document or page that cannot be had.
void ignoreDiagnostic(const std::string &, void *) {}

// Poppler sizes its cross-reference table by the largest object number it meets (the
// trailer's /Size, or any "N 0 obj" when it rebuilds a damaged table): a 200-byte file
// numbering an object 30 million makes it take over a gigabyte. Real files number their
// objects from 1 up, a few bytes of file each at the least.
constexpr qint64 kMinObjectLimit = 100000;

qint64 numberBefore(const char *data, qint64 end, qint64 *start)
{
    qint64 at = end;
    while (at > 0 && data[at - 1] >= '0' && data[at - 1] <= '9' && end - at < 12)
        --at;
    *start = at;
    return at == end ? -1 : QByteArray(data + at, int(end - at)).toLongLong();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The largest object number the file names, in "N G obj" or "/Size N".
qint64 largestObjectNumber(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 largest = 0;
    for (qint64 at = bytes.indexOf("obj"); at >= 0; at = bytes.indexOf("obj", at + 3)) {
        qint64 end = at;
        while (end > 0 && isSpace(data[end - 1]))
            --end;
        qint64 start = 0;
        if (numberBefore(data, end, &start) < 0)
            continue;
        end = start;
        while (end > 0 && isSpace(data[end - 1]))
            --end;
        if (end == start)
            continue;
        largest = std::max(largest, numberBefore(data, end, &start));
    }
    for (qint64 at = bytes.indexOf("/Size"); at >= 0; at = bytes.indexOf("/Size", at + 5)) {
        qint64 from = at + 5;
        while (from < bytes.size() && isSpace(data[from]))
            ++from;
        qint64 to = from;
        while (to < bytes.size() && to - from < 12 && data[to] >= '0' && data[to] <= '9')
            ++to;
        if (to > from)
            largest = std::max(largest, QByteArray(data + from, int(to - from)).toLongLong());
    }
    return largest;
}

Status checkObjectNumbers(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, file.errorString()));
    const QByteArray bytes = mappedBytes(file);
    const qint64 largest = largestObjectNumber(bytes);
    if (largest > std::max(kMinObjectLimit, file.size()))
        return Status::failure(QStringLiteral("The PDF file \"%1\" is damaged: it numbers an object %2, more objects than the file can hold.")
                                   .arg(path)
                                   .arg(largest));
    return {};
}

// Each thread keeps its last PDF loaded (a Poppler document is not shared between
// threads), so its pages are reached without parsing the file again for every page. A file
// is checked before Poppler first loads it.
struct ThreadDocument {
    FileStamp stamp;
    std::unique_ptr<poppler::document> document;
};

Result<poppler::document *> documentOf(const QString &path)
{
    thread_local ThreadDocument cached;
    const std::optional<FileStamp> stamp = stampOf(path);
    if (cached.document && stamp && *stamp == cached.stamp)
        return cached.document.get();
    cached.document.reset();
    if (Status s = checkObjectNumbers(path); !s)
        return s;
    cached.document.reset(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    cached.stamp = stamp ? *stamp : FileStamp {};
    return cached.document.get();
}

struct OpenDocument {
    poppler::document *document = nullptr;   // this thread's, valid until its next load
    std::unique_ptr<poppler::page> page;
    QSizeF points;   // the page's size in points as shown (its rotation applied)
};

Result<OpenDocument> open(const QString &path, int page)
{
    const Result<poppler::document *> document = documentOf(path);
    if (!document)
        return document.status();
    OpenDocument open;
    open.document = *document;
    if (!open.document)
        return Result<OpenDocument>::failure(QStringLiteral("The PDF file \"%1\" is damaged or not a PDF file.").arg(path));
    if (open.document->is_locked())
        return Result<OpenDocument>::failure(QStringLiteral("The PDF file \"%1\" is protected by a password.").arg(path));
    const int count = open.document->pages();
    if (count < 1)
        return Result<OpenDocument>::failure(QStringLiteral("The PDF file \"%1\" has no pages.").arg(path));
    if (page > count)
        return pageOutOfRange(path, page, count);
    open.page.reset(open.document->create_page(page - 1));
    if (!open.page)
        return Result<OpenDocument>::failure(QStringLiteral("Page %1 of the PDF file \"%2\" is damaged.").arg(page).arg(path));
    const poppler::rectf box = open.page->page_rect();
    QSizeF points(std::abs(box.width()), std::abs(box.height()));
    const auto orientation = open.page->orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        points.transpose();
    if (!(points.width() >= 1 && points.height() >= 1))
        return Result<OpenDocument>::failure(QStringLiteral("Page %1 of the PDF file \"%2\" has no area.").arg(page).arg(path));
    open.points = points;
    return open;
}

// The resolution that renders the page at kRenderDpi, or smaller to fit the caps.
double fullDpi(const QSizeF &points)
{
    const double inchesW = points.width() / 72.0, inchesH = points.height() / 72.0;
    double dpi = kRenderDpi;
    dpi = std::min(dpi, std::sqrt(kMaxRenderedPixels / (inchesW * inchesH)));
    return std::min(dpi, kMaxRenderedSide / std::max(inchesW, inchesH));
}

// A page that would not fit the caps even at one dot per inch is refused: rendering it any
// coarser would make a picture that is not the page.
Status checkRenderable(const OpenDocument &doc, const QString &path, int page)
{
    if (fullDpi(doc.points) >= 1.0)
        return {};
    return Status::failure(QStringLiteral("Page %1 of the PDF file \"%2\" is too large to show (%3 x %4 points).")
                               .arg(page)
                               .arg(path)
                               .arg(qRound64(doc.points.width()))
                               .arg(qRound64(doc.points.height())));
}

// fullDpi, or smaller to fit box; a thumbnail is never drawn coarser than one dot per inch
// (a page checkRenderable let through is within the caps at that).
double renderDpi(const QSizeF &points, const QSize &box)
{
    double dpi = fullDpi(points);
    if (box.isValid() && !box.isEmpty())
        dpi = std::min(dpi, std::min(box.width() / (points.width() / 72.0), box.height() / (points.height() / 72.0)));
    return std::max(dpi, 1.0);
}

QSize pixelSize(const QSizeF &points, double dpi)
{
    return QSize(std::max(1, int(std::lround(points.width() / 72.0 * dpi))),
                 std::max(1, int(std::lround(points.height() / 72.0 * dpi))));
}

} // namespace

void initialise()
{
    poppler::set_debug_error_function(ignoreDiagnostic, nullptr);
}

Result<int> pageCount(const QString &path)
{
    const Result<poppler::document *> loaded = documentOf(path);
    if (!loaded)
        return loaded.status();
    poppler::document *document = *loaded;
    if (!document)
        return Result<int>::failure(QStringLiteral("The PDF file \"%1\" is damaged or not a PDF file.").arg(path));
    if (document->is_locked())
        return Result<int>::failure(QStringLiteral("The PDF file \"%1\" is protected by a password.").arg(path));
    if (document->pages() < 1)
        return Result<int>::failure(QStringLiteral("The PDF file \"%1\" has no pages.").arg(path));
    return document->pages();
}

Result<FileInfo> fileInfo(const QString &path, int page)
{
    const Result<OpenDocument> doc = open(path, page);
    if (!doc)
        return doc.status();
    if (Status s = checkRenderable(*doc, path, page); !s)
        return s;
    const double dpi = renderDpi(doc->points, QSize());
    const QSize size = pixelSize(doc->points, dpi);
    FileInfo info;
    info.width = size.width();
    info.height = size.height();
    info.bitsPerPixel = 24;
    info.resolutionUnit = 2;
    info.resolutionX = info.resolutionY = dpi;
    return info;
}

Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request)
{
    const Result<OpenDocument> doc = open(path, request.page);
    if (!doc)
        return doc.status();
    if (Status s = checkRenderable(*doc, path, request.page); !s)
        return s;
    const double pageDpi = renderDpi(doc->points, QSize());
    const double dpi = renderDpi(doc->points, request.reduceTo);
    const QSize expected = pixelSize(doc->points, dpi);
    // Poppler's picture, then the page converted from it.
    budget::Share share;
    if (Status s = share.take(path, qint64(expected.width()) * expected.height() * 4 * 2, request); !s)
        return s;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image rendered = renderer.render_page(doc->page.get(), dpi, dpi);
    // Poppler may hand back a picture of another size (or none) for a page it cannot draw.
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32
        || std::abs(rendered.width() - expected.width()) > 1 || std::abs(rendered.height() - expected.height()) > 1)
        return Result<DecodedPage>::failure(QStringLiteral("Page %1 of the PDF file \"%2\" cannot be rendered.")
                                                .arg(request.page)
                                                .arg(path));
    const QImage view(reinterpret_cast<const uchar *>(rendered.const_data()), rendered.width(), rendered.height(),
                      rendered.bytes_per_row(), QImage::Format_ARGB32);
    // The renderer paints on white paper, so the page is opaque.
    Raster raster;
    raster.image = view.convertToFormat(QImage::Format_RGB32);
    if (raster.image.isNull())
        return Result<DecodedPage>::failure(QStringLiteral("Not enough memory to render the PDF page."));
    raster.bitsPerPixel = 24;
    raster.resolutionUnit = 2;
    raster.resolutionX = raster.resolutionY = dpi;
    DecodedPage page = finishPage(raster, request);
    if (dpi < pageDpi) {
        page.reduced = true;
        page.fullSize = pixelSize(doc->points, pageDpi);
    }
    return page;
}

} // namespace imaging::formats::pdf
