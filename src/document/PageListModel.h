#pragma once

#include "platform/base/Raster.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <deque>
#include <limits>

class Document;

// The document's pages as a list for the thumbnail strip: the caption "Page N" and a
// reduced rendition of each page, made on worker threads when a page is first painted and
// kept until the page changes. Renditions are kept for the pages used last only (at least
// kKeptRenditions, and twice what the strip shows at once): a long document paged through
// does not keep a picture of every page it ever showed; one scrolled back into view is
// made again.
class PageListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Qt::DisplayRole: the caption. Qt::DecorationRole: the rendition (a null image while it
    // is being made; asking for it starts the work). RenditionFailedRole: the page could
    // not be read. ReadyRenditionRole: the rendition when it has been made, without asking
    // for it.
    enum Role { RenditionFailedRole = Qt::UserRole + 1, ReadyRenditionRole };

    static constexpr int kKeptRenditions = 256;

    explicit PageListModel(Document &document, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Captions travel with their pages: an inserted page is captioned by its position, and
    // the others keep theirs until they are numbered afresh.
    void renumberCaptions();

    // The rendition of page row is made from decoded, that page already decoded (the page
    // the main view shows), instead of being read from its file again.
    void renditionFrom(int row, const Raster &decoded);
    // Page row as the main view shows it after an edit not yet stored back (a rotation, a
    // crop): its picture is made from edited, and kept until the page is replaced.
    void renditionEdited(int row, const Raster &edited);
    // A rendition made elsewhere (from a page decoded ahead) for page id, in box.
    void renditionMade(quint64 id, const QImage &rendition, QSize box);
    // A page reduced to fit box, as the strip shows it. Safe on any thread.
    static QImage renditionOf(const Raster &page, QSize box);

    // The box (device pixels) renditions are made to fit; a new box drops the old ones.
    void setRenditionBox(QSize box);
    QSize renditionBox() const { return m_box; }
    // The strip shows this many cells at once: twice as many renditions are kept at least.
    void noteCellsShown(int cells);
    // The strip shows the pages of rows first to last: a rendition asked for a page scrolled
    // out of sight before its turn came is not made (a paint asks again when it is back).
    void noteRowsShown(int first, int last);

    // Renditions waiting or being made, and renditions held; for tests and the benchmark.
    int outstanding() const { return int(m_requested.size()); }
    int renditionsHeld() const { return int(m_renditions.size()); }

private:
    void request(int row) const;
    // Makes the rendition of page id from raster on a worker.
    void reduce(quint64 id, const Raster &raster);
    void startReductions();
    void deliver(quint64 id, const QImage &rendition, bool failed);

    Document &m_document;
    QStringList m_captions;
    QSize m_box{96, 120};
    // By page id; reading one marks it as used last.
    mutable QCache<quint64, QImage> m_renditions{kKeptRenditions};
    mutable QSet<quint64> m_requested;
    mutable QSet<quint64> m_failed;
    int m_firstShown = 0;
    int m_lastShown = std::numeric_limits<int>::max();
    // Pages held whole until they are reduced, newest at the back, and the reductions
    // under way.
    struct Reduction {
        quint64 id = 0;
        Raster raster;
    };
    std::deque<Reduction> m_toReduce;
    int m_reducing = 0;
    // The picture of the edited page, beside the cache so that it is never dropped and made
    // again from the page as stored; the newest edit's alone is taken.
    struct EditedRendition {
        quint64 id = 0;
        QImage image;
    };
    EditedRendition m_edited;
    quint64 m_editSerial = 0;
};
