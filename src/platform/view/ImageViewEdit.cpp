/*
 * Edits to the page all pass through applyEdit, which runs an operation on a copy of the current
 * raster and then swaps in its result. The operation runs either inline or through the runner
 * given to setWorkRunner; while the runner is busy, computing refuses further edits. After the
 * work, applyEdit checks that the shown page is still the same one. It then saves the old raster
 * on a bounded undo list, fixes depth and resolution, and drops a selection whose coordinates no
 * longer fit. It also moves overlay annotations by the edit's placement transform and emits
 * imageChanged. Undo reverses those steps, and an open edit group folds its edits into the one
 * step its first edit saved.
 */
#include "platform/view/ImageView.h"

#include "platform/view/ImageViewPrivate.h"
#include "platform/view/RasterOps.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopedValueRollback>

#include <cmath>
#include <exception>
#include <utility>

namespace {

// Undo keeps whole pages; a few large colour pages are the most it should ever hold.
constexpr qint64 kUndoBudgetBytes = 256LL * 1024 * 1024;
constexpr size_t kUndoMaxSteps = 16;

const QString kNoMemory = QStringLiteral("There is not enough memory for this operation.");
const QString kStillChanging = QStringLiteral("The page is still being changed: try again when that is done.");
const QString kPageReplaced = QStringLiteral("Another page was shown while the change was being made: nothing was changed.");

} // namespace

// Appends the old page, then drops the oldest steps while more than 16 are kept or their pages
// total over the byte budget; e.g. three 100 MiB pages make 300 MiB, so the oldest goes and 200
// MiB stay.
void ImageView::Private::pushUndo(const Raster &before, const QTransform &placement)
{
    undo.push_back({before, placement});
    qint64 bytes = 0;
    for (const UndoStep &step : undo)
        bytes += step.page.image.sizeInBytes();
    // The size check keeps the step just pushed, even when that page alone is over the budget.
    while (undo.size() > 1 && (undo.size() > kUndoMaxSteps || bytes > kUndoBudgetBytes)) {
        bytes -= undo.front().page.image.sizeInBytes();
        undo.erase(undo.begin());
    }
}

// With no runner the job runs here and counts as done; otherwise the runner's answer is returned,
// and callers read false as a cancelled wait.
bool ImageView::Private::compute(std::function<void()> job)
{
    if (!runner) {
        job();
        return true;
    }
    // The flag is restored when this returns, so it is set only while the runner is busy.
    const QScopedValueRollback refuseOtherEdits(computing, true);
    return runner(std::move(job));
}

bool ImageView::Private::applyEdit(std::function<Result<QImage>(const QImage &)> op, const EditOptions &options)
{
    editCancelled = false;
    // An edit reached while compute's runner is busy would replace the page under the running job,
    // so it is refused.
    if (computing) {
        lastError = kStillChanging;
        return false;
    }
    // The fallback message is used only when ensureFull left no error of its own.
    if (!ensureFull()) {
        if (lastError.isEmpty())
            lastError = QStringLiteral("There is no image in the view.");
        return false;
    }
    // The computation works on a copy of its own: should it be cancelled, it ends unseen.
    const QImage source = raster.image;
    // The generation and the source's cacheKey are checked after the work to see that the page was
    // not swapped meanwhile.
    const quint64 page = generation;
    // The result starts as an out-of-memory failure, so a job that never ran still reports a
    // failure.
    auto result = std::make_shared<Result<QImage>>(Status::failure(kNoMemory));
    // Everything the job uses is captured by value or by shared pointer, so it can outlive this
    // call; an exception becomes a failure instead of leaving the job.
    auto run = [result, source, op = std::move(op)] {
        try {
            *result = op(source);
        } catch (const std::exception &e) {
            *result = Status::failure(QStringLiteral("The operation failed: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            *result = Status::failure(kNoMemory);
        }
    };
    // An inline edit runs without setting computing and cannot be cancelled.
    if (!options.offThread) {
        run();
    } else if (!compute(std::move(run))) {
        editCancelled = true;
        // A cancellation is not an error: lastError is emptied and LastEditCancelled tells the
        // caller what happened.
        lastError.clear();
        return false;
    } else if (generation != page || raster.image.cacheKey() != source.cacheKey()) {
        lastError = kPageReplaced;
        return false;
    }
    // A null image counts as a failed allocation; a failure keeps the message the operation gave.
    if (!*result || (*result)->isNull()) {
        lastError = *result ? kNoMemory : result->error();
        return false;
    }
    // A bitsAfter of 0 means the edit leaves the depth to the page.
    const int bits = options.bitsAfter != 0 ? options.bitsAfter : raster.bitsPerPixel;
    // An operation that hands back its input unchanged, as ReplaceColors does when no pixel
    // matched, makes no undo step and emits nothing.
    if ((*result)->cacheKey() == raster.image.cacheKey() && bits == raster.bitsPerPixel)
        return true;   // nothing to change, nothing to undo

    const Raster before = raster;
    const QTransform placement = options.placement ? *options.placement : QTransform();
    // Inside a group only the first edit saves the page; later ones compose their placement onto
    // that step, so Undo's inverse walks back every move at once.
    if (editGroupDepth == 0 || !editGroupSaved)
        pushUndo(before, placement);
    else
        undo.back().placement *= placement;   // the group's step undoes every move in it
    if (editGroupDepth > 0)
        editGroupSaved = true;
    raster.image = **result;
    // A changed format gets the depth natural to it, and an explicit bitsAfter then overrides
    // that.
    if (raster.image.format() != before.image.format())
        raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
    if (options.bitsAfter != 0)
        raster.bitsPerPixel = options.bitsAfter;
    // Set for quarter turns, where the page's width and height trade places.
    if (options.swapsAxes)
        std::swap(raster.resolutionX, raster.resolutionY);
    ++editCount;
    // A page of another size has other coordinates: no selection may point at the old ones.
    if (raster.image.size() != before.image.size())
        clearSelectionState();
    imageReplaced();
    // The annotations over the page go where their part of the page went.
    if (ViewOverlay *o = liveOverlay(); o && !placement.isIdentity())
        o->pageMoved(placement);
    emit q->imageChanged();
    return true;
}

void ImageView::letGoOfLargeUndoSteps()
{
    // Removes every saved page that isLargePage reports, wherever it sits in the list, and keeps
    // the smaller steps in their order.
    std::erase_if(d->undo, [](const Private::UndoStep &step) { return isLargePage(step.page.image); });
}

bool ImageView::CanUndo() const { return !d->undo.empty(); }
quint64 ImageView::EditCount() const { return d->editCount; }
bool ImageView::LastEditCancelled() const { return d->editCancelled; }
void ImageView::setWorkRunner(WorkRunner runner) { d->runner = std::move(runner); }

bool ImageView::ApplyComputed(const QImage &result)
{
    // Puts an image made elsewhere into the page as an ordinary, undoable edit, run on this
    // thread.
    return d->applyEdit([result](const QImage &) -> Result<QImage> { return result; }, {.offThread = false});
}

// Runs any job through compute under the same refusal and cancellation rules as an edit, but
// changes nothing in the page.
bool ImageView::RunWork(std::function<void()> job)
{
    d->editCancelled = false;
    if (d->computing) {
        d->lastError = kStillChanging;
        return false;
    }
    if (!d->compute(std::move(job))) {
        d->editCancelled = true;
        return false;
    }
    return true;
}

void ImageView::Undo()
{
    // Undo waits while a computation runs, since the job would finish against a page that is no
    // longer shown.
    if (d->undo.empty() || d->computing)
        return;
    const QSize edited = d->raster.image.size();
    const Private::UndoStep step = d->undo.back();
    // The whole saved raster comes back, with its depth and resolution as well as its pixels.
    d->raster = step.page;
    d->undo.pop_back();
    ++d->editCount;
    // A selection can stay only if the page size is unchanged.
    if (d->raster.image.size() != edited)
        d->clearSelectionState();
    else
        d->updateSelection();
    d->imageReplaced();
    if (ViewOverlay *o = d->liveOverlay(); o && !step.placement.isIdentity())
        o->pageMoved(step.placement.inverted());
    emit imageChanged();
}

void ImageView::CopyToClipboard()
{
    if (!d->ensureFull())
        return;
    // No selection copies the whole page; a selection is clipped to the page, and one lying wholly
    // outside it copies nothing.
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

bool ImageView::ReplaceColors(quint32 from, quint32 to, quint32 with)
{
    const QRect area = d->selection;
    // The selection is read now, before the job runs; when replaceColors reports no change the
    // unchanged image goes back, and applyEdit leaves the page as it was.
    return d->applyEdit([=](const QImage &image) -> Result<QImage> {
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
    // Only the size of the turn matters for the axes: -270 gives 270 mod 180 = 90, so the axes
    // swap, while 180 gives 0 and they do not.
    const double turn = std::fmod(std::abs(degrees), 180.0);
    const bool swapsAxes = std::abs(turn - 90.0) < 1e-9;
    auto placement = std::make_shared<QTransform>();
    // The job fills in the placement once the turned size is known; applyEdit reads it only after
    // the job has run.
    d->applyEdit([degrees, placement](const QImage &image) -> Result<QImage> {
        QImage turned = rasterops::rotated(image, degrees);
        *placement = rasterops::turnPlacement(image.size(), degrees, turned.size());
        return turned;
    }, {.swapsAxes = swapsAxes, .placement = placement});
}

void ImageView::Mirror()
{
    auto placement = std::make_shared<QTransform>();
    // The placement maps x to width - x; on a page 100 pixels wide, a point at x 10 ends at x 90.
    d->applyEdit([placement](const QImage &image) -> Result<QImage> {
        *placement = QTransform(-1, 0, 0, 1, image.width(), 0);
        return rasterops::mirrored(image);
    }, {.placement = placement});
}

void ImageView::Deskew()
{
    auto placement = std::make_shared<QTransform>();
    // The placement follows the skew angle that deskewed reports.
    d->applyEdit([placement](const QImage &image) -> Result<QImage> {
        double skew = 0;
        QImage straight = rasterops::deskewed(image, &skew);
        *placement = rasterops::turnPlacement(image.size(), skew, straight.size());
        return straight;
    }, {.placement = placement});
}

void ImageView::Despeckle()
{
    // When resolutionUnit is 3 the X resolution is scaled by 2.54 before it is passed on, so 118
    // becomes about 300.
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
    // The floating image is copied before endFloat, which may clear it.
    const Raster floating = d->floatImage;
    d->endFloat();
    if (!d->regionActive)
        d->antsTimer.stop();
    // The pasted pixels take the page's depth: thresholded on a 1-bit page, mapped to the
    // nearest palette entry on a palette page (the page is not promoted), grey on grey.
    // Part of the drag that placed it: made at once.
    d->applyEdit([&](const QImage &image) -> Result<QImage> {
        // The copy gives storePixels an image of its own, so the source that applyEdit compares
        // against stays untouched.
        QImage page = image.copy();
        if (page.isNull())
            return Status::failure(kNoMemory);
        rasterops::storePixels(page, floating.image, QPoint(x, y));
        return page;
    }, {.offThread = false});
    update();
}
