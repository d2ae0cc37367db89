/*
 * A list model of the document's pages for an item view: captions come from row numbers, and
 * pictures reduced to fit m_box are made on demand and cached by page id. Document signals become
 * the model's insert, remove and reset brackets. When a DecorationRole read finds no picture, it
 * calls request, which sends a stored page to the ThumbnailRenderer and queues an in-memory page
 * for reduction on a worker. m_requested holds every id in flight, and deliver accepts a result
 * only while its id is still there, so clearing it makes pending answers stale.
 */
#include "document/PageListModel.h"

#include "document/model/Document.h"
#include "platform/codec/PageRendition.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Whole pages waiting to be reduced: at most this many, holding at most this much memory
// (one at least); and this many are reduced at once.
constexpr size_t kMostPagesWaiting = 4;
// Example: two waiting scans of 40 MiB each hold 80 MiB, which is over this limit, so the older
// one is dropped. A single page is kept whatever its size.
constexpr qint64 kMostBytesWaiting = 64 * 1024 * 1024;
constexpr int kReductionsAtOnce = 2;

QString caption(int row)
{
    return QStringLiteral("Page ") + QString::number(row + 1);
}

} // namespace

PageListModel::PageListModel(Document &document, QObject *parent)
    : QAbstractListModel(parent), m_document(document)
{
    // Each change of the document is bracketed the way item views expect.
    connect(&document, &Document::pagesAboutToBeInserted, this, [this](int first, int last) {
        beginInsertRows({}, first, last);
    });
    connect(&document, &Document::pagesInserted, this, [this](int first, int last) {
        // Captions are made for the new rows only; rows after them keep their old numbers until
        // renumberCaptions runs.
        for (int row = first; row <= last; ++row)
            m_captions.insert(row, caption(row));
        endInsertRows();
    });
    connect(&document, &Document::pagesAboutToBeRemoved, this, [this](int first, int last) {
        beginRemoveRows({}, first, last);
    });
    connect(&document, &Document::pagesRemoved, this, [this](int first, int last) {
        m_captions.remove(first, last - first + 1);
        endRemoveRows();
    });
    connect(&document, &Document::pageReplaced, this, [this](int row) {
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
    });
    connect(&document, &Document::pagesAboutToBeReset, this, [this] { beginResetModel(); });
    // A reset drops every cached, pending and failed picture. Work still running then delivers
    // into an empty m_requested and is discarded.
    connect(&document, &Document::pagesReset, this, [this] {
        m_captions.clear();
        for (int row = 0; row < m_document.pageCount(); ++row)
            m_captions.append(caption(row));
        m_renditions.clear();
        m_requested.clear();
        m_toReduce.clear();
        m_failed.clear();
        m_edited = {};
        endResetModel();
    });
}

int PageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_document.pageCount();
}

QVariant PageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_document.pageCount())
        return {};
    const DocumentPage &page = m_document.page(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m_captions.value(index.row());
    case Qt::DecorationRole:
    case ReadyRenditionRole: {
        // A picture from renditionEdited takes precedence over the cached one for its page.
        if (m_edited.id == page.id && !m_edited.image.isNull())
            return m_edited.image;
        if (const QImage *made = m_renditions.object(page.id))
            return *made;
        // Only a paint (DecorationRole) starts work, while ReadyRenditionRole just looks. A page
        // that failed is not retried until a reset clears m_failed.
        if (role == Qt::DecorationRole && !m_failed.contains(page.id))
            request(index.row());
        return QImage();
    }
    case RenditionFailedRole:
        return m_failed.contains(page.id);
    default:
        return {};
    }
}

void PageListModel::renumberCaptions()
{
    for (int row = 0; row < m_captions.size(); ++row)
        m_captions[row] = caption(row);
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void PageListModel::noteCellsShown(int cells)
{
    // The cache holds twice as many pictures as there are cells shown, and its limit never
    // shrinks: 12 cells shown raise it to 24.
    if (2 * qsizetype(cells) > m_renditions.maxCost())
        m_renditions.setMaxCost(2 * qsizetype(cells));
}

void PageListModel::noteRowsShown(int first, int last)
{
    m_firstShown = first;
    m_lastShown = last;
}

void PageListModel::setRenditionBox(QSize box)
{
    // A zero or negative size is raised to 1 by 1.
    box = box.expandedTo(QSize(1, 1));
    if (box == m_box)
        return;
    m_box = box;
    // Pictures of another size are of no use, so everything cached or pending goes, and every row
    // is told to repaint, which requests them anew.
    m_renditions.clear();
    m_requested.clear();
    m_toReduce.clear();
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void PageListModel::request(int row) const
{
    const DocumentPage &page = m_document.page(row);
    if (m_requested.contains(page.id))
        return;
    m_requested.insert(page.id);
    const quint64 id = page.id;
    // data() is const, but a request starts work and records it, hence the cast. The QPointer lets
    // the check see whether the model is gone.
    auto *self = const_cast<PageListModel *>(this);
    const QPointer<PageListModel> guard(self);
    // A page still wanted is one of the document's (it may have moved, or gone) that the
    // strip still shows.
    auto stillWanted = [guard, id] {
        if (!guard)
            return false;
        for (int i = 0; i < guard->m_document.pageCount(); ++i) {
            if (guard->m_document.page(i).id == id) {
                if (i >= guard->m_firstShown && i <= guard->m_lastShown)
                    return true;
                break;
            }
        }
        // A page that is no longer wanted leaves m_requested, so a later paint can request it
        // again.
        guard->m_requested.remove(id);
        return false;
    };
    if (page.isStored()) {
        ThumbnailRenderer::instance().request(self, page.source, page.storedPage, m_box, stillWanted,
                                              [self, id](const Result<imaging::DecodedPage> &result) {
                                                  // A failed render is recorded in m_failed, so the
                                                  // page is not requested again.
                                                  self->deliver(id, result ? result->raster.image : QImage(), !result);
                                              });
        return;
    }
    // A page held in memory is reduced on a worker as well: a large scan takes a while.
    self->reduce(id, page.raster);
}

void PageListModel::renditionFrom(int row, const Raster &decoded)
{
    // Reuses a page already decoded in full elsewhere instead of decoding it again, unless its
    // picture is cached or already under way.
    if (row < 0 || row >= m_document.pageCount() || decoded.isNull())
        return;
    const quint64 id = m_document.page(row).id;
    if (m_renditions.contains(id) || m_requested.contains(id))
        return;
    m_requested.insert(id);
    reduce(id, decoded);
}

void PageListModel::renditionEdited(int row, const Raster &edited)
{
    if (row < 0 || row >= m_document.pageCount() || edited.isNull())
        return;
    const quint64 id = m_document.page(row).id;
    // Each edit gets a new serial, and only the result carrying the latest serial is shown.
    const quint64 serial = ++m_editSerial;
    // The box is copied now, so a later change of box does not alter this job.
    const QSize box = m_box;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, id, serial] {
        const QImage rendition = watcher->result();
        watcher->deleteLater();
        // An older edit's picture finishing after a newer one's is stale.
        if (serial != m_editSerial || rendition.isNull())
            return;
        // The page may have been removed while the worker ran; in that case the picture is
        // dropped.
        for (int i = 0; i < m_document.pageCount(); ++i) {
            if (m_document.page(i).id == id) {
                m_edited = {id, rendition};
                emit dataChanged(index(i), index(i), {Qt::DecorationRole});
                return;
            }
        }
    });
    watcher->setFuture(QtConcurrent::run([edited, box] { return renditionOf(edited, box); }));
}

void PageListModel::reduce(quint64 id, const Raster &raster)
{
    m_toReduce.push_back({id, raster});
    // Pages paged past faster than they are reduced are not all held whole: past a few the
    // oldest go, and a later paint asks for their pictures again.
    qint64 held = 0;
    for (const Reduction &waiting : m_toReduce)
        held += waiting.raster.image.sizeInBytes();
    // Trimming starts from the front, with the oldest page. Example: a fifth queued page drops the
    // first, and each trimmed id leaves m_requested so it can be asked for again.
    while (m_toReduce.size() > kMostPagesWaiting || (m_toReduce.size() > 1 && held > kMostBytesWaiting)) {
        held -= m_toReduce.front().raster.image.sizeInBytes();
        m_requested.remove(m_toReduce.front().id);
        m_toReduce.pop_front();
    }
    startReductions();
}

void PageListModel::startReductions()
{
    // The newest first: the page just shown is the one looked at.
    while (m_reducing < kReductionsAtOnce && !m_toReduce.empty()) {
        // Jobs are taken from the back, the most recently queued, with at most kReductionsAtOnce
        // running; each finished job starts the next.
        const Reduction job = std::move(m_toReduce.back());
        m_toReduce.pop_back();
        ++m_reducing;
        const QSize box = m_box;
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, id = job.id] {
            const QImage rendition = watcher->result();
            watcher->deleteLater();
            --m_reducing;
            deliver(id, rendition, rendition.isNull());
            startReductions();
        });
        watcher->setFuture(QtConcurrent::run([raster = job.raster, box] { return renditionOf(raster, box); }));
    }
}

QImage PageListModel::renditionOf(const Raster &page, QSize box)
{
    imaging::LoadRequest request;
    request.reduceTo = box;
    // Runs on a worker thread; it asks finishPage for the page reduced to box and nothing else.
    return imaging::formats::finishPage(page, request).raster.image;
}

void PageListModel::renditionMade(quint64 id, const QImage &rendition, QSize box)
{
    // A picture made for another box, a null picture, or one for a page already cached is ignored.
    if (box != m_box || rendition.isNull() || m_renditions.contains(id))
        return;
    // Taken as the answer to any request of it still under way.
    m_requested.insert(id);
    deliver(id, rendition, false);
}

void PageListModel::deliver(quint64 id, const QImage &rendition, bool failed)
{
    if (!m_requested.remove(id))
        return;   // dropped in the meantime (new box, document reset): stale
    // The page is found by id, since rows may have moved since the request; if the page was
    // removed meanwhile, nothing is stored.
    int row = -1;
    for (int i = 0; i < m_document.pageCount(); ++i) {
        if (m_document.page(i).id == id) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    if (failed)
        m_failed.insert(id);
    else
        m_renditions.insert(id, new QImage(rendition));
    emit dataChanged(index(row), index(row), {Qt::DecorationRole, RenditionFailedRole});
}
