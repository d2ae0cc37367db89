/*
 * Holds the thumbnail cells as a list model and supplies their pictures lazily. A draw calls
 * picture(); a miss sends one decode request to the thumbnail renderer and marks the file number
 * as asked. A reply for the current generation stores the fitted image in a cost-bounded cache and
 * marks the row changed so it is drawn again. Failed files are not asked again until the pictures
 * are cleared.
 */
#include "collections/BrowseCells.h"

#include "collections/ThumbCaption.h"
#include "platform/codec/Conversions.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The pictures kept for cells scrolled away: some screenfuls, so scrolling back shows them
// at once, while a folder of any size holds no more.
constexpr int kKeptPicturesKiB = 48 * 1024;

// The page fitted to box as a thumbnail view shows it: a reduction is filtered (a fax page
// turns grey rather than losing its strokes), an enlargement keeps its pixels crisp.
QImage fitted(const QImage &page, QSize fullSize, QSize box)
{
    if (!fullSize.isValid() || fullSize.isEmpty())
        fullSize = page.size();
    QSize shown = fullSize.scaled(box, Qt::KeepAspectRatio);
    shown = shown.expandedTo(QSize(1, 1));
    // Enlarging both ways uses nearest-pixel scaling, anything else goes through scaleToFit: a 40
    // by 30 page in a 120 by 120 box becomes 120 by 90 with each pixel tripled.
    const QImage scaled = shown.width() >= page.width() && shown.height() >= page.height()
                              ? page.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              : imaging::convert::scaleToFit(page, shown);
    return scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

BrowseCells::BrowseCells(QObject *parent)
    : QAbstractListModel(parent)
{
    // Costs are KiB per image, so this caps the kept pictures at 48 MiB.
    m_pictures.setMaxCost(kKeptPicturesKiB);
    m_cells.append(Cell());
}

int BrowseCells::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant BrowseCells::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cells.size())
        return {};
    const Cell &c = m_cells[index.row()];
    if (role == Qt::DisplayRole)
        return c.path.isEmpty() ? QString() : thumbCaption(c.number, c.name);
    return {};
}

void BrowseCells::clearPictures()
{
    // A new generation makes replies still in flight for the old cells drop themselves.
    ++m_generation;
    m_pictures.clear();
    m_asked.clear();
    m_failed.clear();
}

void BrowseCells::reset(QList<Cell> cells)
{
    beginResetModel();
    clearPictures();
    m_cells = std::move(cells);
    if (m_cells.isEmpty())
        m_cells.append(Cell());
    m_marked = -1;
    endResetModel();
}

void BrowseCells::append(QList<Cell> cells)
{
    if (cells.isEmpty())
        return;
    // While only the empty cell is held, appending replaces it through reset.
    if (!holdsFiles()) {
        reset(std::move(cells));
        return;
    }
    beginInsertRows({}, int(m_cells.size()), int(m_cells.size() + cells.size() - 1));
    m_cells.append(std::move(cells));
    endInsertRows();
}

void BrowseCells::remove(int row)
{
    if (row < 0 || row >= m_cells.size() || m_cells[row].path.isEmpty())
        return;
    // Removing the only file cell resets to the empty cell rather than leaving no rows.
    if (m_cells.size() == 1) {
        reset({});
        return;
    }
    beginRemoveRows({}, row, row);
    m_cells.removeAt(row);
    if (m_marked == row)
        m_marked = -1;
    else if (m_marked > row)
        --m_marked;
    endRemoveRows();
}

int BrowseCells::rowOfNumber(qint64 number) const
{
    // The cells keep the file list's order, so their numbers rise.
    const auto at = std::lower_bound(m_cells.cbegin(), m_cells.cend(), number,
                                     [](const Cell &c, qint64 n) { return c.number < n; });
    // The binary search relies on numbers rising along the rows.
    return at != m_cells.cend() && at->number == number ? int(at - m_cells.cbegin()) : -1;
}

void BrowseCells::setMarked(int row)
{
    if (row == m_marked)
        return;
    const int before = m_marked;
    m_marked = row >= 0 && row < m_cells.size() ? row : -1;
    // Both the old and the new marked row are redrawn; -1 on either side is skipped.
    for (const int changed : {before, m_marked}) {
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed));
    }
}

QImage BrowseCells::picture(int row, QSize box)
{
    if (row < 0 || row >= m_cells.size() || box.isEmpty())
        return {};
    const Cell &c = m_cells[row];
    if (c.path.isEmpty())
        return {};
    const qint64 number = c.number;
    if (const QImage *kept = m_pictures.object(number)) {
        // A kept picture is used only if it already fits box to within a pixel; a changed box
        // falls through to a fresh decode.
        const QSize fits = kept->size().scaled(box, Qt::KeepAspectRatio);
        if (std::abs(fits.width() - kept->width()) <= 1 && std::abs(fits.height() - kept->height()) <= 1)
            return *kept;
    }
    // One request per file at a time, and none for a file that failed.
    if (m_asked.contains(number) || m_failed.contains(number))
        return {};
    m_asked.insert(number);
    const quint64 generation = m_generation;
    QPointer<BrowseCells> self(this);
    ThumbnailRenderer::instance().request(
        this, c.path, 1, box,
        [self, generation, number]() {
            // Asked before the decode starts: true lets it go on, while a cell gone or out of
            // sight clears its asked mark so its next draw asks again.
            if (!self || self->m_generation != generation)
                return false;
            const int at = self->rowOfNumber(number);
            if (at >= 0 && (!self->m_inSight || self->m_inSight(at)))
                return true;
            self->m_asked.remove(number);
            return false;
        },
        [self, generation, number, box](const Result<imaging::DecodedPage> &page) {
            if (!self || self->m_generation != generation)
                return;
            self->m_asked.remove(number);
            const int at = self->rowOfNumber(number);
            // The row is looked up again by number, since cells may have been removed while the
            // decode ran.
            if (!page || page->raster.isNull()) {
                self->m_failed.insert(number);
                if (at >= 0)
                    emit self->unreadable(at);
                return;
            }
            const QImage shown = fitted(page->raster.image, page->fullSize, box);
            self->m_pictures.insert(number, new QImage(shown), int(std::max<qsizetype>(1, shown.sizeInBytes() / 1024)));
            if (at >= 0)
                emit self->dataChanged(self->index(at), self->index(at));
        });
    return {};
}
