#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>

class ImageView;

// Previews at full resolution. A small page is previewed whole. On a larger page only the
// part the source view shows is computed (with what the operation reads around it), so a
// preview shows exactly what Apply will give there without waiting for the whole page;
// scrolling or zooming to another part computes that part.
namespace preview {

// Pages up to this many pixels are always previewed whole.
constexpr qint64 kWholePreviewPixels = 750 * 1000;

// What an operation reads to give one pixel of its result.
struct Reach {
    int margin = 0;           // pixels around it on every side
    int block = 1;            // it works in blocks of block x block pixels from the page's top-left
    bool wholePage = false;   // any pixel may depend on the whole page
};

// An operation for a preview: part is a piece of the page whose top-left lies at offset.
using PartOperation = std::function<Result<QImage>(const QImage &part, QPoint offset)>;

// The page pixels view shows at its zoom and scroll, within the page.
QRect shownPart(const ImageView &view);
// What a preview computes of a large page: the shown part and a margin around it, so a
// short scroll needs nothing new.
QRect wantedPart(const ImageView &source);

// The part of a page of size page that an operation of reach must be given so that its
// result over wanted is exactly its result on the whole page.
QRect neededPart(const QRect &wanted, const QSize &page, const Reach &reach);

// A computed preview: the operation's result over part, which is the whole page when it
// was computed whole.
struct Computed {
    QImage image;
    QRect part;
    QString error;
};
Computed compute(const QImage &page, const QRect &wanted, const Reach &reach, const PartOperation &op);

// Keeps a dialog's after view showing the preview of the latest operation.
class PartPreview : public QObject {
    Q_OBJECT
public:
    // onFailure shows why an operation could not be previewed.
    PartPreview(ImageView &source, ImageView &after, std::function<void(const QString &)> onFailure,
                QObject *parent = nullptr);

    // Previews op off the user-interface thread. A request made while one is computed waits
    // for it and then runs with the latest operation, so a dragged slider never queues stale
    // work. resultBits: the depth to show the result at (0: the depth its pixels have).
    void show(PartOperation op, Reach reach, int resultBits = 0);
    // The same, computed before returning.
    void showNow(PartOperation op, Reach reach, int resultBits = 0);
    // A preview is being computed or waits to be.
    bool pending() const { return m_running || m_wanted || m_moved.isActive(); }
    // The source shows another part now (scrolled or zoomed): the latest preview is computed
    // again when that part was not.
    void sourceMoved();
    // The whole page as the latest operation makes it, when the after view shows just that
    // (computed whole, nothing newer asked for, over the source as it is now); else a null
    // handle. Apply takes it instead of computing the page again.
    Raster wholeResult() const;

private:
    void start();
    // A large page about to be computed whole again: the after view lets go of the result
    // it shows, so that the page and one result are all that is held.
    void letGoOfTheWholeResult();
    void place(const Computed &computed, int resultBits);
    void refresh();
    // The after view still shows the page written by the last preview of a part.
    bool showsCanvas(const Raster &source, QImage::Format format, int bits);

    ImageView &m_source;
    ImageView &m_after;
    std::function<void(const QString &)> m_onFailure;
    PartOperation m_op;
    Reach m_reach;
    int m_resultBits = 0;
    QRect m_computed;            // the part of the page the after view shows computed
    QRect m_written;             // the part the last preview wrote over the untouched page
    struct {
        qint64 key = 0;          // the after view's image once written
        qint64 sourceKey = 0;    // the source's image it was written over
        int bits = 0;
    } m_canvas;
    struct {
        qint64 key = 0;          // the after view's image: the latest operation's whole result
        qint64 sourceKey = 0;    // the source's image it was computed from
    } m_whole;
    bool m_running = false;
    bool m_wanted = false;
    QTimer m_moved;              // scrolling settles before a new part is computed
    QPointer<QLabel> m_standIn;  // the picture of the last preview while the next is computed
};

} // namespace preview
