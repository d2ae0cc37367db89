/*
 * Keeps the open document's ordered pages and writes file, modified and archive state into a
 * DocumentState, which is either borrowed or owned. Each page is either a page stored in a held
 * file or a raster in memory. New or replaced pixels get a fresh id from a counter shared by the
 * whole process. Insertions, removals and whole-list loads are announced before and after the
 * change, so list models can follow. decodePage turns codec failures and exceptions into a failing
 * Result.
 */
#include "document/model/Document.h"

#include "platform/codec/ImageCodec.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <exception>

// The borrowed state must outlive the document, and m_ownState stays empty.
Document::Document(DocumentState &state, QObject *parent)
    : QObject(parent), m_state(&state)
{
}

// m_ownState is declared before m_state, so it is already built when get() is called here.
Document::Document(QObject *parent)
    : QObject(parent), m_ownState(std::make_unique<DocumentState>()), m_state(m_ownState.get())
{
}

Document::~Document() = default;

// Pre-increment makes the first id 1, so 0 keeps meaning "no id yet", which insertPages relies on.
quint64 Document::nextId()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

void Document::setModified(bool image, bool page)
{
    m_state->ImageModified = image;
    m_state->PageModified = page;
}

void Document::setFile(const QString &name, int type)
{
    m_state->CurFileName = name;
    m_state->CurFileType = type;
}

void Document::setArchiveIdentity(const QString &achId, const QString &parm1, const QString &parm2)
{
    m_state->AchID = achId;
    m_state->Parm1 = parm1;
    m_state->Parm2 = parm2;
}

QByteArray Document::PageData(int index) const
{
    return isValidPage(index) ? m_pages[index].annotations : QByteArray();
}

void Document::setPageData(int index, const QByteArray &block)
{
    if (!isValidPage(index))
        return;
    // QByteArray's == treats a null array and an empty array as equal. The extra isNull test makes
    // a switch between the two still be stored and announced.
    if (m_pages[index].annotations == block && m_pages[index].annotations.isNull() == block.isNull())
        return;
    m_pages[index].annotations = block;
    emit annotationsChanged(index);
}

int Document::pageBitsPerPixel(int index) const
{
    if (!isValidPage(index))
        return 0;
    const DocumentPage &p = m_pages.at(index);
    // A raster page reports its own depth. A stored page reads its depth from the file header, and
    // an unreadable header gives 0.
    if (!p.isStored())
        return p.raster.bitsPerPixel;
    const Result<imaging::FileInfo> info = p.source->fileInfo(p.storedPage);
    return info ? info->bitsPerPixel : 0;
}

bool Document::pageIsColouredBitonal(int index) const
{
    if (!isValidPage(index))
        return false;
    const DocumentPage &p = m_pages.at(index);
    if (!p.isStored())
        return isColouredBitonal(p.raster.image);
    const Result<imaging::FileInfo> info = p.source->fileInfo(p.storedPage);
    return info && info->colouredBitonal;
}

Result<Raster> Document::decodePage(const DocumentPage &page)
{
    // A page that holds a raster always returns it, even if a source is also set.
    if (!page.raster.isNull())
        return page.raster;
    if (!page.isStored())
        return Status::failure(QStringLiteral("The page holds no image."));
    try {
        imaging::LoadRequest request;
        request.page = page.storedPage;
        Result<imaging::DecodedPage> decoded = page.source->loadPage(request);
        if (!decoded)
            return decoded.status();
        Raster raster = decoded->raster;
        if (raster.isNull())
            return Status::failure(QStringLiteral("The image could not be read."));
        // A decoded raster with no depth gets the natural depth of its image.
        if (raster.bitsPerPixel == 0)
            raster.bitsPerPixel = naturalBitsPerPixel(raster.image);
        return raster;
    } catch (const std::exception &e) {
        return Status::failure(QStringLiteral("The image could not be read: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return Status::failure(QStringLiteral("The image could not be read."));
    }
}

Result<Raster> Document::pageImage(int index) const
{
    // The message uses 1-based numbering: index 4 reports "There is no page 5."
    if (!isValidPage(index))
        return Status::failure(QStringLiteral("There is no page %1.").arg(index + 1));
    return decodePage(m_pages[index]);
}

DocumentPage Document::storedPage(std::shared_ptr<const imaging::HeldFile> file, int storedPage,
                                  const QByteArray &annotations)
{
    DocumentPage page;
    page.source = std::move(file);
    page.storedPage = storedPage;
    page.annotations = annotations;
    page.id = nextId();
    return page;
}

DocumentPage Document::storedPage(const QString &file, int storedPage, const QByteArray &annotations)
{
    return Document::storedPage(imaging::HeldFile::open(file), storedPage, annotations);
}

DocumentPage Document::rasterPage(const Raster &raster, const QByteArray &annotations)
{
    DocumentPage page;
    page.raster = raster;
    if (!page.raster.isNull() && page.raster.bitsPerPixel == 0)
        page.raster.bitsPerPixel = naturalBitsPerPixel(page.raster.image);
    page.annotations = annotations;
    page.id = nextId();
    return page;
}

void Document::loadStoredPages(const QString &file, const QList<QByteArray> &blocks)
{
    loadStoredPages(imaging::HeldFile::open(file), blocks);
}

void Document::loadStoredPages(std::shared_ptr<const imaging::HeldFile> file, const QList<QByteArray> &blocks)
{
    QList<DocumentPage> pages;
    pages.reserve(blocks.size());
    // Each block gives one page, and block i becomes stored page i + 1, so the page count equals
    // the number of blocks. No blocks leaves the document empty.
    for (int i = 0; i < blocks.size(); ++i)
        pages.append(storedPage(file, i + 1, blocks[i]));
    // The reset is announced even when the document was already empty, unlike clear.
    emit pagesAboutToBeReset();
    m_pages = std::move(pages);
    emit pagesReset();
}

void Document::insertPage(int index, const Raster &raster, const QByteArray &annotations)
{
    insertPages(index, {rasterPage(raster, annotations)});
}

void Document::insertPages(int index, QList<DocumentPage> pages)
{
    if (pages.isEmpty())
        return;
    // The index is clamped: −3 inserts at the front, and anything past the end appends.
    index = std::clamp(index, 0, pageCount());
    for (DocumentPage &page : pages) {
        // Pages built by storedPage or rasterPage keep their id; only pages with id 0 get a new
        // one.
        if (page.id == 0)
            page.id = nextId();
    }
    const int count = int(pages.size());
    // The range is inclusive: three pages inserted at index 2 are announced as (2, 4).
    emit pagesAboutToBeInserted(index, index + count - 1);
    for (int i = 0; i < count; ++i)
        m_pages.insert(index + i, std::move(pages[i]));
    emit pagesInserted(index, index + count - 1);
}

void Document::removePages(QList<int> indexes)
{
    // Out-of-range indexes are dropped, and the set merges duplicates.
    QSet<int> unique;
    for (int i : indexes) {
        if (isValidPage(i))
            unique.insert(i);
    }
    QList<int> sorted(unique.begin(), unique.end());
    std::sort(sorted.begin(), sorted.end());
    // Contiguous runs from the end, so every signal's indexes are those of the moment.
    int i = int(sorted.size()) - 1;
    // Trace: indexes [1, 2, 3, 7] remove the run (7, 7) first, then (1, 3). Earlier indexes are
    // unchanged when a later run goes, so each announced range stays correct.
    while (i >= 0) {
        const int last = sorted[i];
        int first = last;
        while (i > 0 && sorted[i - 1] == first - 1) {
            --i;
            first = sorted[i];
        }
        // Steps past the first element of the run just removed.
        --i;
        emit pagesAboutToBeRemoved(first, last);
        m_pages.remove(first, last - first + 1);
        emit pagesRemoved(first, last);
    }
}

void Document::truncate(int count)
{
    // A negative count acts as 0. A count at or above pageCount changes nothing and emits no
    // signals.
    count = std::max(0, count);
    if (count >= pageCount())
        return;
    const int last = pageCount() - 1;
    emit pagesAboutToBeRemoved(count, last);
    m_pages.resize(count);
    emit pagesRemoved(count, last);
}

void Document::replacePage(int index, const Raster &raster)
{
    if (!isValidPage(index))
        return;
    DocumentPage &page = m_pages[index];
    // Dropping the source and the stored page number makes isStored false. widerSource is kept
    // here.
    page.source.reset();
    page.storedPage = 0;
    page.raster = raster;
    if (!page.raster.isNull() && page.raster.bitsPerPixel == 0)
        page.raster.bitsPerPixel = naturalBitsPerPixel(page.raster.image);
    // The new id tells thumbnail caches that the pixels changed.
    page.id = nextId();
    emit pageReplaced(index);
}

void Document::replaceWithStored(int index, const QString &file, int storedPageNumber)
{
    replaceWithStored(index, imaging::HeldFile::open(file), storedPageNumber);
}

void Document::replaceWithStored(int index, std::shared_ptr<const imaging::HeldFile> file, int storedPageNumber)
{
    if (!isValidPage(index))
        return;
    DocumentPage &page = m_pages[index];
    // Clearing the raster is what lets isStored become true, given a non-null file and a page
    // number above 0.
    page.raster = Raster();
    page.source = std::move(file);
    page.storedPage = storedPageNumber;
    page.widerSource.clear();
    page.id = nextId();
    emit pageReplaced(index);
}

QList<UnreadablePages> Document::pagesThatCannotBeRead() const
{
    QList<UnreadablePages> unreadable;
    // Results are cached by HeldFile pointer, so check runs once per file. An empty reason means
    // the file is readable.
    QHash<const imaging::HeldFile *, QString> checked;   // each file is checked once
    for (int i = 0; i < pageCount(); ++i) {
        const DocumentPage &page = m_pages[i];
        if (!page.isStored())
            continue;
        const auto known = checked.constFind(page.source.get());
        const QString reason = known != checked.cend() ? *known : page.source->check().error();
        checked.insert(page.source.get(), reason);
        if (reason.isEmpty())
            continue;
        // Groups are matched by reason text, so files failing with the same text share one group.
        // Pages enter in ascending order.
        auto group = std::find_if(unreadable.begin(), unreadable.end(),
                                  [&](const UnreadablePages &g) { return g.reason == reason; });
        if (group == unreadable.end())
            unreadable.append({{i}, reason});
        else
            group->pages.append(i);
    }
    return unreadable;
}

void Document::setOpenedFile(std::shared_ptr<const imaging::HeldFile> file, int pagesLeftInFile)
{
    m_openedFile = std::move(file);
    // A negative count is stored as 0.
    m_pagesLeftInFile = std::max(0, pagesLeftInFile);
}

void Document::clear()
{
    m_openedFile.reset();
    m_pagesLeftInFile = 0;
    // With no pages there are no reset signals, but the opened file is still forgotten.
    if (m_pages.isEmpty())
        return;
    emit pagesAboutToBeReset();
    m_pages.clear();
    emit pagesReset();
}
