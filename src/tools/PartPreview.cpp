/*
 * Computes an effect preview for the part of a page the user sees and writes it into a second
 * view. compute() picks the part from the shown area, the operation's reach and the page size,
 * runs the operation, and trims pixels that saw too little around them. PartPreview runs it on a
 * worker thread, restarts when asked again meanwhile, and recomputes after either view scrolls.
 * Results go into the after view either as a whole image or as parts written over a canvas of the
 * untouched page, and cache keys record which of these the view still shows.
 */
#include "tools/PartPreview.h"

#include "platform/view/ImageView.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <new>

namespace preview {
namespace {

const QString kNoMemory = QStringLiteral("There is not enough memory for this operation.");
const QString kSizeChanged = QStringLiteral("The operation changed the size of the image.");

// Mono formats always count as grey; Indexed8 counts only when every palette entry has equal red,
// green and blue (an empty palette counts).
bool greyLike(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
        return true;
    case QImage::Format_Indexed8:
        return std::all_of(image.colorTable().cbegin(), image.colorTable().cend(),
                           [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    default:
        return false;
    }
}

// The format that shows both the untouched page and a computed part without a loss.
QImage::Format commonFormat(const QImage &page, const QImage &part)
{
    const bool same = page.format() == part.format();
    const bool hasTable = page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB
                          || page.format() == QImage::Format_Indexed8;
    // The same format with the same palette, or none, needs no conversion; otherwise a Mono page
    // and a grey-palette Indexed8 part, for example, meet in Grayscale8.
    if (same && (!hasTable || page.colorTable() == part.colorTable()))
        return page.format();
    if (greyLike(page) && greyLike(part))
        return QImage::Format_Grayscale8;
    return page.hasAlphaChannel() || part.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

} // namespace

QRect shownPart(const ImageView &view)
{
    const QRect page(0, 0, view.ImageWidth(), view.ImageHeight());
    bool invertible = false;
    const QTransform toImage = view.imageToWidget().inverted(&invertible);
    // A non-invertible transform or an empty page leaves nothing shown; toAlignedRect rounds the
    // mapped area outward to whole pixels before it is clipped to the page.
    if (page.isEmpty() || !invertible)
        return {};
    return toImage.mapRect(QRectF(view.rect())).toAlignedRect().intersected(page);
}

QRect wantedPart(const ImageView &source)
{
    // A quarter of the view more on every side.
    const QRect shown = shownPart(source);
    // Worked: shown 400 x 200 at (100, 100) grows by 100 and 50 to 600 x 300 at (0, 50); the
    // result is not clipped here, neededPart does that.
    return shown.adjusted(-shown.width() / 4, -shown.height() / 4, shown.width() / 4, shown.height() / 4);
}

QRect neededPart(const QRect &wanted, const QSize &page, const Reach &reach)
{
    const QRect all(QPoint(0, 0), page);
    QRect part = wanted.intersected(all);
    if (part.isEmpty())
        return {};
    if (reach.wholePage)
        return all;
    part.adjust(-reach.margin, -reach.margin, reach.margin, reach.margin);
    part = part.intersected(all);
    // Snaps outward to the block grid so every block is computed whole: with block 8, rows 20 to
    // 45 become 16 to 47. Coordinates are non-negative here, so integer division rounds down.
    if (reach.block > 1) {
        const int b = reach.block;
        part = QRect(QPoint(part.left() / b * b, part.top() / b * b),
                     QPoint((part.right() / b + 1) * b - 1, (part.bottom() / b + 1) * b - 1))
                   .intersected(all);
    }
    return part;
}

Computed compute(const QImage &page, const QRect &wanted, const Reach &reach, const PartOperation &op)
{
    const QRect all = page.rect();
    if (all.isEmpty())
        return {page, {}, {}};
    // A palette page takes its palette from the whole result, so it is computed whole too.
    const bool whole = reach.wholePage || qint64(page.width()) * page.height() <= kWholePreviewPixels
                       || page.format() == QImage::Format_Indexed8;
    const QRect part = whole ? all : neededPart(wanted, page.size(), reach);
    if (part.isEmpty())
        return {page, {}, {}};
    try {
        // The whole page is passed without a copy; a part is copied and passed along with its
        // top-left in the page.
        const Result<QImage> result = part == all ? op(page, QPoint(0, 0)) : op(page.copy(part), part.topLeft());
        if (!result)
            return {{}, {}, result.error()};
        // The operation must keep the size it was given; a null result is taken as a failed
        // allocation.
        if (result->size() != part.size())
            return {{}, {}, result->isNull() ? kNoMemory : kSizeChanged};
        if (part == all)
            return {*result, all, {}};
        // Pixels near a cut edge saw too little around them: only the inside is kept.
        const int m = reach.margin;
        // Only sides inside the page lose the margin: with margin 8, a part starting at x 92 loses
        // 8 on the left and keeps from 100, while a side on the page edge stays.
        const QRect valid = part.adjusted(part.left() > 0 ? m : 0, part.top() > 0 ? m : 0,
                                          part.right() < all.right() ? -m : 0, part.bottom() < all.bottom() ? -m : 0);
        const QImage piece = result->copy(valid.translated(-part.topLeft()));
        if (piece.isNull())
            return {{}, {}, kNoMemory};
        return {piece, valid, {}};
    } catch (const std::bad_alloc &) {
        return {{}, {}, kNoMemory};
    }
}

PartPreview::PartPreview(ImageView &source, ImageView &after, std::function<void(const QString &)> onFailure,
                         QObject *parent)
    : QObject(parent), m_source(source), m_after(after), m_onFailure(std::move(onFailure))
{
    // Scrolling either view restarts this single-shot timer, so one refresh runs 120 ms after the
    // last scroll.
    m_moved.setSingleShot(true);
    m_moved.setInterval(120);
    connect(&m_moved, &QTimer::timeout, this, &PartPreview::refresh);
    connect(&source, &ImageView::Scroll, this, &PartPreview::sourceMoved);
    connect(&after, &ImageView::Scroll, this, &PartPreview::sourceMoved);
}

void PartPreview::show(PartOperation op, Reach reach, int resultBits)
{
    m_op = std::move(op);
    m_reach = reach;
    m_resultBits = resultBits;
    // While a computation runs, m_wanted makes its finished handler start again with these
    // settings instead of showing its result.
    m_wanted = true;
    if (!m_running)
        start();
}

void PartPreview::showNow(PartOperation op, Reach reach, int resultBits)
{
    m_op = std::move(op);
    m_reach = reach;
    m_resultBits = resultBits;
    // Runs on the caller's thread and leaves m_running and m_wanted alone, so a computation still
    // running will later place its own result over this one.
    const Computed computed = compute(m_source.CopyImageHandle().image, wantedPart(m_source), m_reach, m_op);
    place(computed, resultBits);
}

void PartPreview::start()
{
    m_wanted = false;
    m_running = true;
    letGoOfTheWholeResult();
    // The page, part, operation, reach and bits are captured by value, so later show() calls do
    // not change the running computation.
    const QImage page = m_source.CopyImageHandle().image;
    const QRect wanted = wantedPart(m_source);
    const PartOperation op = m_op;
    const Reach reach = m_reach;
    const int bits = m_resultBits;
    auto *watcher = new QFutureWatcher<Computed>(this);
    connect(watcher, &QFutureWatcher<Computed>::finished, this, [this, watcher, bits] {
        watcher->deleteLater();
        m_running = false;
        if (m_wanted) {
            start();   // asked for again meanwhile: this result is already stale
            return;
        }
        place(watcher->result(), bits);
    });
    watcher->setFuture(QtConcurrent::run([page, wanted, reach, op] { return compute(page, wanted, reach, op); }));
}

void PartPreview::letGoOfTheWholeResult()
{
    const Raster source = m_source.CopyImageHandle();
    // Only a large whole-page result is let go; for a small page, or a result placed in parts, the
    // after view keeps what it shows.
    if (!m_reach.wholePage || m_whole.key == 0 || qint64(source.image.width()) * source.image.height() <= kWholePreviewPixels)
        return;
    // A picture of the view stands in front of it meanwhile, so the user still sees the
    // preview there was.
    delete m_standIn;
    m_standIn = new QLabel(&m_after);
    m_standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_standIn->setPixmap(m_after.grab());
    m_standIn->setGeometry(m_after.rect());
    m_standIn->show();
    const QRect outline(m_after.SelectionLeft(), m_after.SelectionTop(), m_after.SelectionWidth(),
                        m_after.SelectionHeight());
    const int x = m_after.ScrollX(), y = m_after.ScrollY();
    // Putting the untouched page back drops the after view's hold on the whole result while the
    // next one is computed; the outline and scroll are saved and restored around the change.
    m_after.setImageHandle(source);
    m_after.setSelection(outline);
    m_after.setScrollX(x);
    m_after.setScrollY(y);
    m_whole = {};
}

void PartPreview::place(const Computed &computed, int resultBits)
{
    delete m_standIn;
    if (!computed.error.isEmpty()) {
        m_op = {};   // nothing to compute again when the view moves
        if (m_onFailure)
            m_onFailure(computed.error);
        return;
    }
    if (computed.part.isEmpty())
        return;
    const ImageHandle source = m_source.CopyImageHandle();
    const bool whole = computed.part == source.image.rect();
    const QImage::Format format = whole ? computed.image.format() : commonFormat(source.image, computed.image);
    // An explicit resultBits wins; otherwise a format change takes the natural bits of the
    // converted part, and an unchanged format keeps the source's bits.
    const int bits = resultBits > 0 ? resultBits
                     : format != source.image.format() ? naturalBitsPerPixel(computed.image.convertToFormat(format))
                                                        : source.bitsPerPixel;
    // The after view is reset unless it still shows the canvas last built from this source at this
    // format and bits; a whole result always replaces the image.
    if (whole || !showsCanvas(source, format, bits)) {
        ImageHandle shown = source;
        shown.image = whole ? computed.image : source.image.convertToFormat(format);
        shown.bitsPerPixel = bits;
        if (shown.image.isNull())
            return place({{}, {}, kNoMemory}, resultBits);
        // A new image drops the view's selection; the outline showing where the operation
        // applies stays.
        const QRect outline(m_after.SelectionLeft(), m_after.SelectionTop(), m_after.SelectionWidth(),
                            m_after.SelectionHeight());
        m_after.setImageHandle(shown);
        m_after.setSelection(outline);
        m_written = {};
    }
    m_whole = {};
    if (whole)
        m_whole = {m_after.CopyImageHandle().image.cacheKey(), source.image.cacheKey()};
    if (!whole) {
        // The part written last goes back to the untouched page, then the new part is
        // written: each preview costs its part, never a copy of the page.
        if (!m_written.isEmpty())
            m_after.writePart(source.image.copy(m_written).convertToFormat(format), m_written.topLeft());
        m_after.writePart(computed.image.convertToFormat(format), computed.part.topLeft());
        m_written = computed.part;
        m_canvas = {m_after.CopyImageHandle().image.cacheKey(), source.image.cacheKey(), bits};
    }
    m_after.setScrollX(m_source.ScrollX());
    m_after.setScrollY(m_source.ScrollY());
    m_computed = computed.part;
}

bool PartPreview::showsCanvas(const Raster &source, QImage::Format format, int bits)
{
    const QImage shown = m_after.CopyImageHandle().image;
    // A QImage's cache key changes when the image is modified or replaced, so matching keys mean
    // neither image was touched since the canvas was written.
    return shown.cacheKey() == m_canvas.key && source.image.cacheKey() == m_canvas.sourceKey && bits == m_canvas.bits
           && shown.format() == format && shown.size() == source.image.size();
}

Raster PartPreview::wholeResult() const
{
    // Empty while pending() is true, when the last result was placed in parts, or when either
    // image changed since it was placed.
    if (pending() || m_whole.key == 0)
        return {};
    const ImageHandle shown = m_after.CopyImageHandle();
    if (shown.image.cacheKey() != m_whole.key || m_source.CopyImageHandle().image.cacheKey() != m_whole.sourceKey)
        return {};
    return shown;
}

void PartPreview::sourceMoved()
{
    m_moved.start();
}

void PartPreview::refresh()
{
    // Nothing to do after a failure has cleared m_op, or when the part already computed contains
    // the newly shown area.
    if (!m_op || m_computed.contains(shownPart(m_source)))
        return;
    m_wanted = true;
    if (!m_running)
        start();
}

} // namespace preview
