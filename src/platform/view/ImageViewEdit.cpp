#include "platform/view/ImageView.h"

#include "platform/view/ImageViewPrivate.h"
#include "platform/view/RasterOps.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <exception>

namespace {

// Undo keeps whole pages; a few large colour pages are the most it should ever hold.
constexpr qint64 kUndoBudgetBytes = 256LL * 1024 * 1024;
constexpr size_t kUndoMaxSteps = 16;

const QString kNoMemory = QStringLiteral("There is not enough memory for this operation.");

} // namespace

void ImageView::Private::pushUndo(const Raster &before)
{
    undo.push_back(before);
    qint64 bytes = 0;
    for (const Raster &r : undo)
        bytes += r.image.sizeInBytes();
    while (undo.size() > 1 && (undo.size() > kUndoMaxSteps || bytes > kUndoBudgetBytes)) {
        bytes -= undo.front().image.sizeInBytes();
        undo.erase(undo.begin());
    }
}

bool ImageView::Private::applyEdit(const std::function<Result<QImage>(const QImage &)> &op, bool swapsAxes)
{
    if (!ensureFull()) {
        if (lastError.isEmpty())
            lastError = QStringLiteral("There is no image in the view.");
        return false;
    }
    Result<QImage> result = Status::failure(kNoMemory);
    try {
        result = op(raster.image);
    } catch (const std::exception &e) {
        result = Status::failure(QStringLiteral("The operation failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        result = Status::failure(kNoMemory);
    }
    if (!result || result->isNull()) {
        lastError = result ? kNoMemory : result.error();
        return false;
    }
    if (result->cacheKey() == raster.image.cacheKey())
        return true;   // nothing to change, nothing to undo

    const Raster before = raster;
    if (editGroupDepth == 0 || !editGroupSaved)
        pushUndo(before);
    if (editGroupDepth > 0)
        editGroupSaved = true;
    raster.image = *result;
    if (raster.image.format() != before.image.format())
        raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
    if (swapsAxes)
        std::swap(raster.resolutionX, raster.resolutionY);
    // A page of another size has other coordinates: no selection may point at the old ones.
    if (raster.image.size() != before.image.size())
        clearSelectionState();
    imageReplaced();
    emit q->imageChanged();
    return true;
}

bool ImageView::CanUndo() const { return !d->undo.empty(); }

void ImageView::Undo()
{
    if (d->undo.empty())
        return;
    const QSize edited = d->raster.image.size();
    d->raster = d->undo.back();
    d->undo.pop_back();
    if (d->raster.image.size() != edited)
        d->clearSelectionState();
    else
        d->updateSelection();
    d->imageReplaced();
    emit imageChanged();
}

void ImageView::CopyToClipboard()
{
    if (!d->ensureFull())
        return;
    const QRect area = d->selection.isEmpty() ? d->raster.image.rect() : d->selection.intersected(d->raster.image.rect());
    if (area.isEmpty())
        return;
    QImage piece = d->raster.image.copy(area);
    if (piece.isNull()) {
        d->lastError = kNoMemory;
        return;
    }
    QGuiApplication::clipboard()->setImage(piece);
}

void ImageView::ReplaceColors(quint32 from, quint32 to, quint32 with)
{
    const QRect area = d->selection;
    d->applyEdit([&](const QImage &image) -> Result<QImage> {
        QImage edited = image;
        if (!rasterops::replaceColors(edited, area, from, to, with))
            return image;
        return edited;
    });
}

void ImageView::Rotate(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    const double turn = std::fmod(std::abs(degrees), 180.0);
    const bool swapsAxes = std::abs(turn - 90.0) < 1e-9;
    d->applyEdit([&](const QImage &image) -> Result<QImage> { return rasterops::rotated(image, degrees); }, swapsAxes);
}

void ImageView::Mirror()
{
    d->applyEdit([](const QImage &image) -> Result<QImage> { return rasterops::mirrored(image); });
}

void ImageView::Deskew()
{
    d->applyEdit([](const QImage &image) -> Result<QImage> { return rasterops::deskewed(image); });
}

void ImageView::Despeckle()
{
    const double dpi = d->raster.resolutionUnit == 3 ? d->raster.resolutionX * 2.54 : d->raster.resolutionX;
    d->applyEdit([dpi](const QImage &image) -> Result<QImage> { return rasterops::despeckled(image, dpi); });
}

void ImageView::AutoContrast()
{
    d->applyEdit([](const QImage &image) -> Result<QImage> { return rasterops::autoContrasted(image); });
}

void ImageView::FloatImageMerge(int x, int y)
{
    if (!d->floatOn)
        return;
    const Raster floating = d->floatImage;
    d->endFloat();
    if (!d->regionActive)
        d->antsTimer.stop();
    // The pasted pixels take the page's depth: thresholded on a 1-bit page, mapped to the
    // nearest palette entry on a palette page (the page is not promoted), grey on grey.
    d->applyEdit([&](const QImage &image) -> Result<QImage> {
        QImage page = image.copy();
        if (page.isNull())
            return Status::failure(kNoMemory);
        rasterops::storePixels(page, floating.image, QPoint(x, y));
        return page;
    });
    update();
}
