#pragma once

#include "platform/view/ImageView.h"
#include "platform/view/ViewOverlay.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The state behind ImageView, shared by its source files (files and state, display,
// selection and floating image, editing, printing, events).
struct ImageView::Private {
    explicit Private(ImageView *view);

    static constexpr int kFrameWidth = 3;   // the highlighted frame of a selected view

    ImageView *q;
    int index = -1;

    // --- Where the page came from ---
    QString fileName;
    int pageNumber = 1;
    int fileType = 0;
    QString lastError;
    QString loadNote;
    int thumbnailMode = 0;
    qint64 fileSize = 0;

    // --- Pixels ---
    Raster raster;                               // the full page; null while only a rendition is held
    bool lazy = false;                           // a thumbnail whose full page is not decoded yet
    std::optional<imaging::FileInfo> lazyInfo;   // the lazy page's facts, read when first asked
    QImage rendition;                            // reduced rendition of a thumbnail page
    QSize renditionFullSize;                     // the page size the rendition stands for
    qint64 renditionSourceKey = 0;               // raster cacheKey the rendition still matches (0: lazy)
    bool renditionRequested = false;
    bool renditionFailed = false;
    quint64 generation = 0;                      // changes with every new page; stale renders are dropped

    // --- Save options ---
    QString saveFileName;
    imaging::SaveOptions save;

    // --- Display ---
    double zoom = 1.0;
    QPoint scroll;                               // display pixels
    int scrollStepX = 20;
    int scrollStepY = 20;
    QPoint pointer;
    bool redrawEnabled = true;
    int frameStyle = 0;
    int mousePointer = 0;
    QPixmap mouseIcon;
    QColor backColor;
    int sizingMode = 0;
    QScrollBar *hbar = nullptr;                  // made when first needed: most views never scroll
    QScrollBar *vbar = nullptr;
    bool hbarShown = false;
    bool vbarShown = false;
    bool syncingBars = false;
    // Filtered rendition for reduced display, kept for one zoom and one image.
    QImage scaled;
    qint64 scaledSourceKey = 0;
    QSize scaledSize;

    // --- Selection (image pixels) ---
    bool bandOn = false;
    QPointF bandAnchor;
    QPointF bandEnd;
    QRect selection;
    QPolygon region;
    bool regionClosed = false;
    bool regionActive = false;
    QTimer antsTimer;
    int antsPhase = 0;

    // --- Floating image ---
    bool floatOn = false;
    bool floatMode = false;
    Raster floatImage;
    QPointF floatPos;                            // image pixels

    // --- Undo (oldest first) ---
    struct UndoStep {
        Raster page;             // the page before the step
        QTransform placement;    // where the step moved the page's points (identity: nowhere)
    };
    std::vector<UndoStep> undo;
    int editGroupDepth = 0;                      // inside Begin/EndEditGroup
    bool editGroupSaved = false;                 // the group's one undo step is taken
    quint64 editCount = 0;                       // edits and undos that changed the page

    // --- Long computations ---
    WorkRunner runner;
    bool computing = false;                      // an edit's computation is being waited for
    bool editCancelled = false;                  // the last edit was cancelled by the user

    // --- Channels of the last colour separation ---
    std::vector<Raster> separation;

    // --- Mouse ---
    QPoint pressPos;
    bool pressed = false;
    bool dragged = false;
    bool suppressClick = false;

    // --- Print rectangle (twips) ---
    QRect printRect;

    // --- Overlay ---
    ViewOverlay *overlay = nullptr;
    QPointer<QObject> overlayObject;             // guards an overlay that is a QObject
    bool overlayIsObject = false;

    // --- State helpers (ImageView.cpp) ---
    ViewOverlay *liveOverlay() const;
    void dropPage();                 // forgets the page, its undo history, selection and float
    bool ensureFull();               // decodes a lazy thumbnail's full page and keeps it
    Result<Raster> decodeFull();     // the full page, decoded for reading only when lazy
    const imaging::FileInfo *pageInfo();   // facts of a lazy page (read once)
    QSize imageSize() const;
    void imageReplaced();            // caches, scroll bars and repaint after a new image
    void setError(const QString &message) { lastError = message; }

    // --- Display helpers (ImageViewDisplay.cpp, painting in ImageViewPaint.cpp) ---
    int frameMargin() const;
    QRect viewport() const;          // widget area showing the image (without scroll bars)
    double displayZoom() const;      // the zoom in effect (a thumbnail fits its page)
    QSize zoomedSize() const;
    QPoint origin() const;           // widget position of image pixel (0, 0)
    QPointF widgetToImage(QPointF p) const;
    int barExtent() const;           // thickness of a scroll bar
    QScrollBar *bar(Qt::Orientation orientation);   // made when first needed
    void layoutBars();
    void clampScroll();
    void syncBars();
    void paint(QPainter &painter, const QRegion &exposed);
    void paintImage(QPainter &painter, const QRect &target);
    void paintPlaceholder(QPainter &painter);
    void requestRendition();
    bool renditionUsable() const;
    const QImage &reducedImage(const QImage &source, QSize size);
    void updateCursor();

    // --- Selection helpers (ImageViewSelection.cpp) ---
    void updateSelection();
    void paintSelection(QPainter &painter);
    void paintFloat(QPainter &painter);
    void endFloat();
    void clearSelectionState();

    // --- Edit helpers (ImageViewEdit.cpp) ---
    void pushUndo(const Raster &before, const QTransform &placement);
    // Runs job through the runner (in the call without one); false when it was cancelled.
    bool compute(std::function<void()> job);
    struct EditOptions {
        bool swapsAxes = false;      // a quarter turn: the resolutions change places
        int bitsAfter = 0;           // the page's depth afterwards when the edit sets it (0: from the result)
        bool offThread = true;       // false for a quick edit made while the user drags or pastes
        // Filled by the computation of an edit that moves the page's points (a turn, a
        // mirror, a crop, a resize): where each point of the page lies afterwards. The
        // annotations over the page are moved the same way, and back on Undo.
        std::shared_ptr<QTransform> placement = nullptr;
    };
    // Runs op on a copy of the full page (through the runner when it may); on success the
    // result replaces the page with one undo step. A result that is the page itself, at the
    // same depth, changes nothing.
    bool applyEdit(std::function<Result<QImage>(const QImage &)> op, const EditOptions &options);
    bool applyEdit(std::function<Result<QImage>(const QImage &)> op) { return applyEdit(std::move(op), EditOptions()); }
};
