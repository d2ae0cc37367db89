/*
 * Implements ImageView's page holding, loading and saving on top of a Private that holds all its
 * state. A page is held either decoded in raster or, in thumbnail mode 1, lazily: only the file
 * name, page number and type are kept, with facts read on demand by pageInfo and pixels decoded by
 * decodeFull, while ensureFull turns a lazy page into a held raster before it is changed. Every
 * page change starts with dropPage, which resets the per-page state and bumps generation, and ends
 * with imageReplaced, which lays out the scroll bars and repaints. Exceptions from the imaging
 * calls are caught and turned into lastError or failed statuses.
 */
#include "platform/view/ImageView.h"

#include "platform/view/ImageViewPrivate.h"
#include "platform/view/RasterOps.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPalette>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

const QString kNoImage = QStringLiteral("There is no image in the view.");

// The type of a file by its content, remembered per file while its size and time stay:
// opening a long document sets the same file into every one of its page thumbnails.
int cachedFileType(const QString &path, const QFileInfo &info)
{
    // One entry per path, valid only while both size and modification time match the file.
    struct Known {
        qint64 size;
        QDateTime modified;
        int type;
    };
    // Shared by all views; at 64 entries the whole cache is emptied, which bounds its size without
    // tracking use.
    static QHash<QString, Known> known;
    const QDateTime modified = info.lastModified();
    const auto it = known.constFind(path);
    if (it != known.constEnd() && it->size == info.size() && it->modified == modified)
        return it->type;
    const int type = imaging::detectFileType(path);
    if (known.size() >= 64)
        known.clear();
    // An unrecognised file (type 0) is not cached, so it is detected again on the next call.
    if (type != 0)
        known.insert(path, Known{info.size(), modified, type});
    return type;
}

QString failureText(const std::exception *e)
{
    // The exception's message is decoded with the local 8-bit encoding.
    return e ? QStringLiteral("The image could not be read: %1").arg(QString::fromLocal8Bit(e->what()))
             : QStringLiteral("The image could not be read.");
}

} // namespace

ImageView::Private::Private(ImageView *view)
    : q(view)
{
}

ViewOverlay *ImageView::Private::liveOverlay() const
{
    // An overlay that was a QObject is returned only while overlayObject still reads as non-null;
    // other overlays are returned as stored.
    if (overlayIsObject && !overlayObject)
        return nullptr;
    return overlay;
}

void ImageView::Private::dropPage()
{
    // Counts page changes.
    ++generation;
    raster = Raster();
    lazy = false;
    lazyInfo.reset();
    rendition = QImage();
    renditionFullSize = QSize();
    renditionSourceKey = 0;
    renditionRequested = false;
    renditionFailed = false;
    fileType = 0;
    fileSize = 0;
    // Undo steps belong to the dropped page and are cleared with it.
    undo.clear();
    clearSelectionState();
    endFloat();
    scroll = QPoint();
}

// A held page is returned as it is; a lazy page is decoded anew on every call and not stored, with
// failures recorded in lastError.
Result<Raster> ImageView::Private::decodeFull()
{
    if (!lazy) {
        if (raster.isNull())
            return Status::failure(kNoImage);
        return raster;
    }
    // Preset to a failure so page always holds a value whichever path below runs.
    Result<imaging::DecodedPage> page = Status::failure(failureText(nullptr));
    try {
        imaging::LoadRequest request;
        request.page = pageNumber;
        page = imaging::loadPage(fileName, request);
    } catch (const std::exception &e) {
        page = Status::failure(failureText(&e));
    } catch (...) {
        page = Status::failure(failureText(nullptr));
    }
    if (!page) {
        lastError = page.error();
        return page.status();
    }
    Raster full = page->raster;
    // A bit count of 0 means the loader gave none, so it is derived from the image.
    if (full.bitsPerPixel == 0)
        full.bitsPerPixel = naturalBitsPerPixel(full.image);
    if (full.isNull())
        return Status::failure(kNoImage);
    return full;
}

// Turns a lazy page into a held raster; returns false when decoding fails, leaving the page lazy.
bool ImageView::Private::ensureFull()
{
    if (!lazy)
        return !raster.isNull();
    Result<Raster> full = decodeFull();
    if (!full)
        return false;
    raster = *full;
    lazy = false;
    lazyInfo.reset();
    // The rendition stays in use for display until the page is edited.
    renditionSourceKey = rendition.isNull() ? 0 : raster.image.cacheKey();
    return !raster.isNull();
}

// Returns null for a page that is not lazy, so it is called only on the lazy paths. The facts are
// read once per page; a failed read stores a default FileInfo, so it is not retried and callers
// still get an object.
const imaging::FileInfo *ImageView::Private::pageInfo()
{
    if (!lazy)
        return nullptr;
    if (!lazyInfo) {
        Result<imaging::FileInfo> info = Status::failure(failureText(nullptr));
        try {
            info = imaging::fileInfo(fileName, pageNumber);
        } catch (const std::exception &e) {
            info = Status::failure(failureText(&e));
        } catch (...) {
        }
        if (!info) {
            lastError = info.error();
            lazyInfo = imaging::FileInfo();
        } else {
            lazyInfo = *info;
        }
    }
    return &*lazyInfo;
}

// Uses the held raster, then the rendition's full size, then facts already read, without reading
// the file itself; an unknown size is an invalid QSize.
QSize ImageView::Private::imageSize() const
{
    if (!raster.isNull())
        return raster.image.size();
    if (lazy) {
        if (renditionFullSize.isValid())
            return renditionFullSize;
        if (lazyInfo && lazyInfo->width > 0)
            return QSize(lazyInfo->width, lazyInfo->height);
    }
    return {};
}

void ImageView::Private::imageReplaced()
{
    updateSelection();   // a page of another size clips the selection anew
    scaled = QImage();
    scaledSourceKey = 0;
    // Bar visibility before the new layout, to tell whether the bars changed.
    const bool hadBars[] = {hbarShown, vbarShown};
    layoutBars();
    clampScroll();
    syncBars();
    // Unless the scroll bars came or went, only the page area is painted again.
    if (hadBars[0] == hbarShown && hadBars[1] == vbarShown)
        q->updatePage();
    else
        q->update();
}

// --- Construction ---

ImageView::ImageView(QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(this))
{
    d->backColor = palette().color(QPalette::Window);
    // Every pixel is painted by the widget itself, so Qt does not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Each 150 ms tick advances the dash phase through eight steps, 0 to 7.
    d->antsTimer.setInterval(150);
    connect(&d->antsTimer, &QTimer::timeout, this, [this] {
        // Only the moving outlines are redrawn, not the page under them.
        d->antsPhase = (d->antsPhase + 1) % 8;
        QRect dirty;
        if (d->regionActive && d->region.size() >= 2)
            dirty = imageToWidget().map(QPolygonF(d->region)).boundingRect().toAlignedRect();
        if (d->floatOn)
            dirty |= floatImageRect();
        // Padded by two pixels so the outline's width at the rectangle's edges is repainted too.
        if (!dirty.isEmpty())
            update(dirty.adjusted(-2, -2, 2, 2));
    });
    d->updateCursor();
}

ImageView::~ImageView() = default;

int ImageView::Index() const { return d->index; }
void ImageView::setIndex(int index) { d->index = index; }

// --- Files ---

QString ImageView::FileName() const { return d->fileName; }

void ImageView::setFileName(const QString &path)
{
    // The old page goes first, so a failed load leaves an empty view rather than the previous
    // page.
    d->dropPage();
    d->fileName = path;
    d->lastError.clear();
    d->loadNote.clear();
    // An empty path just clears the view.
    if (path.isEmpty()) {
        d->imageReplaced();
        return;
    }
    try {
        if (d->thumbnailMode == 1) {
            // A thumbnail only learns what the file is; its pixels come when it is shown.
            const QFileInfo file(path);
            // A path that is not a regular file gets type 0 without any detection.
            const int type = file.isFile() ? cachedFileType(path, file) : 0;
            if (type == 0) {
                // Tells a file that can be read but has an unsupported format (the info read
                // succeeds) from one that cannot be read at all (its own error).
                const Result<imaging::FileInfo> info = imaging::fileInfo(path, d->pageNumber);
                d->lastError = info.ok() ? QStringLiteral("The file \"%1\" is not in an image format Image Sorvane can read.").arg(path)
                                         : info.error();
            } else {
                d->fileType = type;
                // A lazy page keeps only its facts; the pixels are decoded when needed.
                d->lazy = true;
                d->fileSize = file.size();
                if (ViewOverlay *overlay = d->liveOverlay()) {
                    const Result<QByteArray> block = imaging::readAnnotationBlock(path, d->pageNumber);
                    // The overlay gets the page's annotation block, or an empty one when reading
                    // it fails.
                    overlay->pageLoaded(block.ok() ? *block : QByteArray());
                }
            }
        } else {
            imaging::LoadRequest request;
            request.page = d->pageNumber;
            // Outside thumbnail mode 1 the page is decoded now.
            const Result<imaging::DecodedPage> page = imaging::loadPage(path, request);
            if (!page) {
                d->lastError = page.error();
            } else if (page->raster.isNull()) {
                d->lastError = failureText(nullptr);
            } else {
                d->raster = page->raster;
                // The loader's note about damage in the file stays readable through LoadNote.
                d->loadNote = page->damage;
                if (d->raster.bitsPerPixel == 0)
                    d->raster.bitsPerPixel = naturalBitsPerPixel(d->raster.image);
                d->fileType = page->fileType;
                d->fileSize = QFileInfo(path).size();
                if (ViewOverlay *overlay = d->liveOverlay())
                    overlay->pageLoaded(page->annotationBlock);
            }
        }
    } catch (const std::exception &e) {
        // A throw part-way through can leave part of a page set, so it is dropped again.
        d->dropPage();
        d->lastError = failureText(&e);
    } catch (...) {
        d->dropPage();
        d->lastError = failureText(nullptr);
    }
    // Reached on every path except the empty one, which returned after its own imageReplaced.
    d->imageReplaced();
}

int ImageView::PageNumber() const { return d->pageNumber; }
void ImageView::setPageNumber(int page) { d->pageNumber = page; }
int ImageView::FileType() const { return d->fileType; }
QString ImageView::LastError() const { return d->lastError; }
QString ImageView::LoadNote() const { return d->loadNote; }

// Returns 0 on failure and records why in lastError.
int ImageView::PageCount(const QString &path)
{
    try {
        const Result<int> count = imaging::pageCount(path);
        if (count)
            return *count;
        d->lastError = count.error();
    } catch (const std::exception &e) {
        d->lastError = failureText(&e);
    } catch (...) {
        d->lastError = failureText(nullptr);
    }
    return 0;
}

// A failure is recorded in lastError as well as returned; a thrown error is returned with the same
// text.
Result<imaging::FileInfo> ImageView::GetFileInfo(const QString &path, int page)
{
    try {
        Result<imaging::FileInfo> info = imaging::fileInfo(path, page);
        if (!info)
            d->lastError = info.error();
        return info;
    } catch (const std::exception &e) {
        d->lastError = failureText(&e);
    } catch (...) {
        d->lastError = failureText(nullptr);
    }
    return Status::failure(d->lastError);
}

int ImageView::ThumbnailMode() const { return d->thumbnailMode; }

// Only the layout is renewed; the held page keeps the form it was loaded in until the next
// setFileName.
void ImageView::setThumbnailMode(int mode)
{
    if (d->thumbnailMode == mode)
        return;
    d->thumbnailMode = mode;
    d->imageReplaced();
}

qint64 ImageView::FileSize() const { return d->fileSize; }

// --- Image ---

int ImageView::ImageWidth() const
{
    // A lazy page without a rendition reads its width from the file facts, which may read the
    // file.
    if (d->raster.isNull() && d->lazy && !d->renditionFullSize.isValid())
        return d->pageInfo()->width;
    // max(0, …) turns the -1 width of an invalid size into 0.
    return std::max(0, d->imageSize().width());
}

int ImageView::ImageHeight() const
{
    if (d->raster.isNull() && d->lazy && !d->renditionFullSize.isValid())
        return d->pageInfo()->height;
    return std::max(0, d->imageSize().height());
}

int ImageView::BitsPerPixel() const
{
    // A lazy page reports the depth from its file facts.
    if (d->lazy)
        return d->pageInfo()->bitsPerPixel;
    return d->raster.isNull() ? 0 : d->raster.bitsPerPixel;
}

// Lazy pages report the file's values; held pages report those in the raster, which the setters
// change.
double ImageView::ResolutionX() const { return d->lazy ? d->pageInfo()->resolutionX : d->raster.resolutionX; }
double ImageView::ResolutionY() const { return d->lazy ? d->pageInfo()->resolutionY : d->raster.resolutionY; }
int ImageView::ResolutionUnit() const { return d->lazy ? d->pageInfo()->resolutionUnit : d->raster.resolutionUnit; }

// A lazy page is decoded first, so the change lands in a held raster; with no image it is ignored.
void ImageView::setResolutionX(double r)
{
    if (d->ensureFull())
        d->raster.resolutionX = r;
}

void ImageView::setResolutionY(double r)
{
    if (d->ensureFull())
        d->raster.resolutionY = r;
}

void ImageView::setResolutionUnit(int unit)
{
    if (d->ensureFull())
        d->raster.resolutionUnit = unit;
}

// A lazy page counts as an image before any pixels are decoded.
bool ImageView::hasImage() const { return d->lazy || !d->raster.isNull(); }

Status ImageView::CreateBlankImage(int width, int height, int bitsPerPixel, quint32 colour)
{
    // Built before the old page is dropped, so a refused size or depth leaves the current page in
    // place.
    const Result<Raster> blank = rasterops::blankRaster(width, height, bitsPerPixel, colour);
    if (!blank) {
        d->lastError = blank.error();
        return blank.status();
    }
    d->dropPage();
    d->fileName.clear();
    d->lastError.clear();
    d->raster = *blank;
    d->imageReplaced();
    return {};
}

ImageHandle ImageView::CopyImageHandle()
{
    // Reading a page out of a thumbnail decodes it without keeping it: a long document
    // read page after page (saved, printed, shown) never holds all its pages at once.
    Result<Raster> full = d->decodeFull();
    // A failed decode gives an empty handle, with the reason left in lastError for lazy pages.
    return full ? *full : ImageHandle();
}

void ImageView::setImageHandle(const ImageHandle &image)
{
    // Kept across dropPage, which resets them.
    const QPoint keptScroll = d->scroll;
    const int keptType = d->fileType;
    const qint64 keptSize = d->fileSize;
    d->dropPage();
    // The image comes from another view: the file facts of the old page stay for callers
    // that read them, and scrolling stays where it was as far as the new image allows.
    d->fileType = keptType;
    d->fileSize = keptSize;
    d->scroll = keptScroll;
    d->raster = image;
    if (!d->raster.isNull() && d->raster.bitsPerPixel == 0)
        d->raster.bitsPerPixel = naturalBitsPerPixel(d->raster.image);
    // An empty handle leaves no page, so the kept file type is cleared.
    if (d->raster.isNull())
        d->fileType = 0;
    d->imageReplaced();
}

void ImageView::letGoOfLargePage()
{
    // Only pages that isLargePage accepts are released; others stay held.
    if (!isLargePage(d->raster.image))
        return;
    const int type = d->fileType;
    setImageHandle(Raster());
    // setImageHandle cleared the type for the empty raster, so it is restored here.
    d->fileType = type;   // the file facts stay for the page that takes its place
}

void ImageView::setPicture(const QImage &picture)
{
    // Same path as any other handle, so scroll and file facts are kept alike.
    setImageHandle(rasterFromImage(picture));
}

// Copies piece into the page at position at, clipped to the page. Example: a 10×10 piece at (-3,
// 5) writes 7 columns from the page's left edge, starting at the piece's fourth column.
void ImageView::writePart(const QImage &piece, QPoint at)
{
    QImage &image = d->raster.image;
    const QRect target = QRect(at, piece.size()).intersected(image.rect());
    // Nothing happens for a piece outside the page, a piece in another format, or a lazy page with
    // no held pixels.
    if (target.isEmpty() || piece.format() != image.format() || d->lazy)
        return;
    const QPoint from = target.topLeft() - at;
    // 1-bit rows are bit-packed and the target may start inside a byte, so those pixels are copied
    // one by one; deeper images copy whole rows of depth/8 bytes per pixel.
    if (image.depth() == 1) {
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                image.setPixel(target.left() + x, target.top() + y, uint(piece.pixelIndex(from.x() + x, from.y() + y)));
    } else {
        const int bytes = image.depth() / 8;
        for (int y = 0; y < target.height(); ++y)
            std::memcpy(image.scanLine(target.top() + y) + size_t(target.left()) * bytes,
                        piece.constScanLine(from.y() + y) + size_t(from.x()) * bytes, size_t(target.width()) * bytes);
    }
    update();
}

// True only for a decoded, held page, unlike hasImage, which also counts lazy pages.
bool ImageView::isFullImageLoaded() const { return !d->lazy && !d->raster.isNull(); }

// --- Saving ---

QString ImageView::SaveFileName() const { return d->saveFileName; }
void ImageView::setSaveFileName(const QString &path) { d->saveFileName = path; }
int ImageView::SaveFileType() const { return d->save.fileType; }
void ImageView::setSaveFileType(int type) { d->save.fileType = type; }
bool ImageView::SaveAppend() const { return d->save.append; }
void ImageView::setSaveAppend(bool append) { d->save.append = append; }
int ImageView::TiffCompression() const { return d->save.tiffCompression; }
void ImageView::setTiffCompression(int index) { d->save.tiffCompression = index; }
int ImageView::JpegChrominance() const { return d->save.jpegChrominance; }
void ImageView::setJpegChrominance(int value) { d->save.jpegChrominance = value; }
int ImageView::JpegLuminance() const { return d->save.jpegLuminance; }
void ImageView::setJpegLuminance(int value) { d->save.jpegLuminance = value; }
bool ImageView::JpegGrayscale() const { return d->save.jpegGrayscale; }
void ImageView::setJpegGrayscale(bool on) { d->save.jpegGrayscale = on; }
bool ImageView::JpegProgressive() const { return d->save.jpegProgressive; }
void ImageView::setJpegProgressive(bool on) { d->save.jpegProgressive = on; }
int ImageView::JpegSubsampling() const { return d->save.jpegSubsampling; }
void ImageView::setJpegSubsampling(int mode) { d->save.jpegSubsampling = mode; }
int ImageView::GifType() const { return d->save.gifType; }
void ImageView::setGifType(int type) { d->save.gifType = type; }
bool ImageView::GifInterlaced() const { return d->save.gifInterlaced; }
void ImageView::setGifInterlaced(bool on) { d->save.gifInterlaced = on; }
bool ImageView::GifTransparent() const { return d->save.gifTransparent; }
void ImageView::setGifTransparent(bool on) { d->save.gifTransparent = on; }
quint32 ImageView::GifTransparentColor() const { return d->save.gifTransparentColor; }
void ImageView::setGifTransparentColor(quint32 colour) { d->save.gifTransparentColor = colour; }
bool ImageView::PngInterlaced() const { return d->save.pngInterlaced; }
void ImageView::setPngInterlaced(bool on) { d->save.pngInterlaced = on; }
int ImageView::PpmFormat() const { return d->save.ppmFormat; }
void ImageView::setPpmFormat(int format) { d->save.ppmFormat = format; }
int ImageView::PgmFormat() const { return d->save.pgmFormat; }
void ImageView::setPgmFormat(int format) { d->save.pgmFormat = format; }
int ImageView::PbmFormat() const { return d->save.pbmFormat; }
void ImageView::setPbmFormat(int format) { d->save.pbmFormat = format; }
imaging::SaveOptions ImageView::saveOptions() const { return d->save; }

Status ImageView::SaveFile()
{
    Status status;
    try {
        ViewOverlay *overlay = d->liveOverlay();
        // Fetched once and given to whichever save path runs below.
        const QByteArray layer = overlay ? overlay->layerForSave() : QByteArray();
        // A page still as it came from its file is copied as coded when the target wants
        // it coded that way; only a page that must be coded anew is decoded.
        if (d->lazy) {
            // A result of false means a plain copy does not suit the target, so the page is
            // decoded and coded anew.
            const Result<bool> copied = imaging::savePageCopy(d->fileName, d->pageNumber, d->saveFileName, d->save, layer);
            if (!copied) {
                d->lastError = copied.error();
                return copied.status();
            }
            if (*copied)
                return {};
        }
        Result<Raster> page = d->decodeFull();
        if (!page) {
            // A failed lazy decode has already set lastError, which is kept unless it is empty.
            if (d->lastError.isEmpty() || !d->lazy)
                d->lastError = kNoImage;
            return Status::failure(d->lastError);
        }
        status = imaging::savePage(d->saveFileName, *page, d->save, layer);
    } catch (const std::exception &e) {
        status = Status::failure(QStringLiteral("The image could not be saved: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        status = Status::failure(QStringLiteral("The image could not be saved."));
    }
    // Thrown errors reach lastError here too, through status.
    if (!status)
        d->lastError = status.error();
    return status;
}

// --- Overlay ---

void ImageView::setOverlay(ViewOverlay *overlay)
{
    d->overlay = overlay;
    // The dynamic cast records whether the overlay is also a QObject, so liveOverlay knows to
    // check overlayObject for it.
    QObject *object = dynamic_cast<QObject *>(overlay);
    d->overlayIsObject = object != nullptr;
    d->overlayObject = object;
    update();
}

ViewOverlay *ImageView::overlay() const { return d->liveOverlay(); }

#include "moc_ImageView.cpp"
