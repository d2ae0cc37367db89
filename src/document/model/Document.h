#pragma once

#include "common/modVars.h"
#include "platform/base/Raster.h"
#include "platform/base/Result.h"
#include "platform/codec/HeldFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One page of the open document: either page `storedPage` of the file `source` exactly as it
// is stored there (so a save can copy it as coded), or a raster held in memory (edited,
// scanned, imported or new). The file is held open, so the page stays what it was when the
// file was opened whatever becomes of the file's name. Each page carries its own annotation
// block (the annotation control's saved layer; empty when the page has none).
struct DocumentPage {
    std::shared_ptr<const imaging::HeldFile> source;
    int storedPage = 0;        // 1-based; 0 when the page is a raster
    Raster raster;
    QByteArray annotations;
    quint64 id = 0;            // changes whenever the page's pixels change (thumbnail caches key on it)
    // The file an imported raster was read from when that file stores more than 8 bits a
    // sample, which the page does not keep (a save asks first); empty otherwise.
    QString widerSource;

    bool isStored() const { return raster.isNull() && source && storedPage > 0; }
    QString storedFile() const { return source ? source->path() : QString(); }
};

// Pages (0-based, ascending) that cannot be read as they were, and why.
struct UnreadablePages {
    QList<int> pages;
    QString reason;
};

// The open document: its ordered pages with their annotation blocks, and the state every
// window reads by name (file name and type, modified flags, current page, archive
// identity), kept in one DocumentState. Views (the thumbnail strip, the main view, full
// screen, printing, saving) read and change pages only through this model.
class Document : public QObject {
    Q_OBJECT

public:
    // Works on state (normally modVars); the default keeps a state of its own (tests).
    explicit Document(DocumentState &state, QObject *parent = nullptr);
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    DocumentState &state() { return *m_state; }
    const DocumentState &state() const { return *m_state; }

    // --- The names the windows read, as accessors of the one state ---
    QString CurFileName() const { return m_state->CurFileName; }
    int CurFileType() const { return m_state->CurFileType; }
    bool ImageModified() const { return m_state->ImageModified; }
    bool PageModified() const { return m_state->PageModified; }
    int CurPage() const { return m_state->CurPage; }
    // Edits set both flags; storing the shown page clears PageModified; open, close and
    // save clear both.
    void setModified(bool image, bool page);
    void setCurPage(int page) { m_state->CurPage = page; }
    void setFile(const QString &name, int type);
    void setArchiveIdentity(const QString &achId, const QString &parm1, const QString &parm2);

    // --- Pages ---
    int pageCount() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.isEmpty(); }
    const DocumentPage &page(int index) const { return m_pages.at(index); }
    bool isValidPage(int index) const { return index >= 0 && index < pageCount(); }

    // A page's annotation block (empty for none, and for an index out of range).
    QByteArray PageData(int index) const;
    void setPageData(int index, const QByteArray &block);

    // The page's full image: the raster, or the stored page decoded. Safe to call from a
    // worker thread on a copy of the page (see decodePage).
    Result<Raster> pageImage(int index) const;
    static Result<Raster> decodePage(const DocumentPage &page);
    // The page's depth in bits per pixel, read from the file's header for a stored page
    // (no decode); 0 when it cannot be told.
    int pageBitsPerPixel(int index) const;
    // Whether the page is 1 bit a pixel in two colours other than black and white, which
    // a black-and-white format loses; read from the file's header for a stored page.
    bool pageIsColouredBitonal(int index) const;

    // Every page of a file as stored, with the given annotation blocks (one per page, or
    // none). The document is emptied first.
    void loadStoredPages(std::shared_ptr<const imaging::HeldFile> file, const QList<QByteArray> &blocks);
    void loadStoredPages(const QString &file, const QList<QByteArray> &blocks);
    // New pages at index (0..pageCount): rasters held in memory.
    void insertPage(int index, const Raster &raster, const QByteArray &annotations = {});
    void insertPages(int index, QList<DocumentPage> pages);
    // Removes the pages of these indexes (any order, duplicates ignored).
    void removePages(QList<int> indexes);
    // Keeps only the first `count` pages.
    void truncate(int count);
    // The page's pixels become raster; its annotations stay.
    void replacePage(int index, const Raster &raster);
    // The page becomes page `storedPage` of `file` as stored (after a save); annotations stay.
    void replaceWithStored(int index, std::shared_ptr<const imaging::HeldFile> file, int storedPage);
    void replaceWithStored(int index, const QString &file, int storedPage);
    // No pages at all, and no opened file.
    void clear();

    // The stored pages whose file no longer holds them as it did, grouped by the reason.
    QList<UnreadablePages> pagesThatCannotBeRead() const;

    // The file the document was opened from (or last saved as), and how many pages it holds
    // that the document did not take in: a format shown one page at a time (GIF, PDF) may
    // hold more. Both are gone when the document is cleared.
    void setOpenedFile(std::shared_ptr<const imaging::HeldFile> file, int pagesLeftInFile);
    const std::shared_ptr<const imaging::HeldFile> &openedFile() const { return m_openedFile; }
    int pagesLeftInFile() const { return m_pagesLeftInFile; }

    // A page built from page `storedPage` of file, stored or decoded into memory.
    static DocumentPage storedPage(std::shared_ptr<const imaging::HeldFile> file, int storedPage,
                                   const QByteArray &annotations = {});
    static DocumentPage storedPage(const QString &file, int storedPage, const QByteArray &annotations = {});
    static DocumentPage rasterPage(const Raster &raster, const QByteArray &annotations = {});

signals:
    // Each change is announced before it is made (so a list model can bracket it) and
    // reported after.
    void pagesAboutToBeInserted(int first, int last);
    void pagesInserted(int first, int last);
    void pagesAboutToBeRemoved(int first, int last);
    void pagesRemoved(int first, int last);
    void pageReplaced(int index);
    void annotationsChanged(int index);
    // Every page went at once (clear, load): views rebuild.
    void pagesAboutToBeReset();
    void pagesReset();

private:
    static quint64 nextId();

    std::unique_ptr<DocumentState> m_ownState;
    DocumentState *m_state;
    QList<DocumentPage> m_pages;
    std::shared_ptr<const imaging::HeldFile> m_openedFile;
    int m_pagesLeftInFile = 0;
};
