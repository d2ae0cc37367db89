/*
 * Builds and drives the before-and-after preview pair. `open` and `openSource` copy the main
 * view's image into a source view, and `open` copies it on into the after view. `zoomStep` and
 * `follow` then push the source's zoom factor and scroll position into each follower. The order of
 * steps matters: a zoom factor is set before centring, because `centre` reads the current factor
 * with the image's extents, and followers take the scroll only after the source has been centred.
 * `makeBeforeAfter` lays out the views and toolbar made by the factories in a group box.
 */
#include "tools/PreviewPair.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace preview {
namespace {

// Twice the classic 1290 twips, so a preview shows enough of the page on today's screens.
constexpr int kViewSide = 172;

// A magnifying glass with a plus or a minus (the themes' zoom icons draw blank at this size).
QIcon magnifier(bool plus)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1.6));
    // The ring and the handle running to the lower right form the glass. The horizontal bar
    // through the ring's centre row is the minus, and the vertical bar below turns it into a plus.
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    painter.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
    if (plus)
        painter.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
    return QIcon(pixmap);
}

} // namespace

float nextZoomFactor(float z, const QString &key)
{
    if (key == QLatin1String("in")) {
        if (z < 0.25f)
            return 0.25f;
        if (z < 0.5f)
            return 0.5f;
        if (z < 0.75f)
            return 0.75f;
        return 1.0f;
    }
    if (key == QLatin1String("out")) {
        if (z > 0.75f)
            return 0.75f;
        if (z > 0.5f)
            return 0.5f;
        if (z > 0.25f)
            return 0.25f;
        return 0.15f;
    }
    return z;
}

int centredScroll(int imageExtent, double zoom, int viewExtent)
{
    // The fit test runs in float, and the overhang itself is computed in double. An image extent
    // equal to the view counts as fitting and gives 0.
    const float w = float(imageExtent * zoom);
    const float v = float(viewExtent);
    if (!(w > v))
        return 0;
    // The default rounding mode rounds halves to even. Image 345 at zoom 1 in a 172 view: (345 −
    // 172) / 2 = 86.5, which gives 86. Image 347 gives 87.5, which gives 88.
    return int(std::nearbyint((double(imageExtent) * zoom - double(viewExtent)) / 2.0));
}

void centre(ImageView &source)
{
    // The view's own widget width and height serve as the visible extent, so centring is only
    // right once the view has its final size.
    const double zoom = source.ZoomFactor();
    source.setScrollX(centredScroll(source.ImageWidth(), zoom, source.width()));
    source.setScrollY(centredScroll(source.ImageHeight(), zoom, source.height()));
}

void openSource(ImageView &source, ImageView &main)
{
    // The factor is set first, so `centre` works with 1.0 together with the new image's extents.
    source.ZoomToFactor(1.0);
    source.setImageHandle(main.CopyImageHandle());
    centre(source);
}

void open(ImageView &source, ImageView &after, ImageView &main)
{
    source.ZoomToFactor(1.0);
    after.ZoomToFactor(1.0);
    source.setImageHandle(main.CopyImageHandle());
    // The after view is filled from the source's handle rather than the main view's.
    after.setImageHandle(source.CopyImageHandle());
    centre(source);
    // The after view has no centring of its own; it copies the source's centred position.
    after.setScrollX(source.ScrollX());
    after.setScrollY(source.ScrollY());
}

void reset(ImageView &source, ImageView &after)
{
    // The scroll is read before the image is replaced and written back after it, so the after view
    // keeps showing the same place.
    const int x = after.ScrollX(), y = after.ScrollY();
    after.setImageHandle(source.CopyImageHandle());
    after.setScrollX(x);
    after.setScrollY(y);
}

void zoomStep(const QString &key, ImageView &source, const QList<ImageView *> &followers)
{
    // Any other key changes nothing, not even the scroll position.
    if (key != QLatin1String("in") && key != QLatin1String("out"))
        return;
    source.ZoomToFactor(nextZoomFactor(float(source.ZoomFactor()), key));
    // Followers take the factor read back from the source rather than the computed step, so all
    // views agree on what the source actually applied.
    for (ImageView *follower : followers)
        follower->ZoomToFactor(source.ZoomFactor());
    // Every step recentres, so a position scrolled by hand is not kept across a zoom.
    centre(source);
    for (ImageView *follower : followers) {
        follower->setScrollX(source.ScrollX());
        follower->setScrollY(source.ScrollY());
    }
}

void follow(ImageView &source, const QList<ImageView *> &followers)
{
    // The followers list is captured by value, so the connections keep working after the caller's
    // list is gone. A follower's scroll is copied into the source first, then the source's
    // position goes out to every follower, including the one that moved.
    const auto takePosition = [&source, followers](ImageView *from) {
        if (from != &source) {
            source.setScrollX(from->ScrollX());
            source.setScrollY(from->ScrollY());
        }
        for (ImageView *follower : followers) {
            follower->setScrollX(source.ScrollX());
            follower->setScrollY(source.ScrollY());
        }
    };
    // The source is the context object of every connection, so they are all dropped when the
    // source is destroyed.
    QObject::connect(&source, &ImageView::Scroll, &source, [takePosition, &source] { takePosition(&source); });
    for (ImageView *follower : followers)
        QObject::connect(follower, &ImageView::Scroll, &source, [takePosition, follower] { takePosition(follower); });
}

QToolBar *makeZoomToolbar(QWidget *parent, const std::function<void(const QString &)> &onKey)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("tlbBefore"));
    bar->setIconSize(QSize(16, 16));
    const struct {
        const char *key;
        const char *tip;
    } buttons[] = {{"in", "Zoom In"}, {"out", "Zoom Out"}};
    for (const auto &b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction *action = bar->addAction(magnifier(key == QLatin1String("in")), QString::fromLatin1(b.tip));
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(b.tip));
        // `onKey` and `key` are copied into each lambda, so the caller's function object need not
        // outlive the toolbar.
        QObject::connect(action, &QAction::triggered, bar, [onKey, key] { onKey(key); });
    }
    return bar;
}

ImageView *makePreviewView(const QString &name, QWidget *parent)
{
    auto *view = new ImageView(parent);
    view->setObjectName(name);
    view->setFixedSize(kViewSide, kViewSide);
    view->setFocusPolicy(Qt::NoFocus);
    return view;
}

BeforeAfter makeBeforeAfter(QWidget *parent, const std::function<void(const QString &)> &onZoomKey)
{
    // All widgets are parented to the frame. The grid holds the labels in row 0, the views in row
    // 1 and the toolbar under "Before" in row 2. The outer vertical layout is where the dialog
    // appends its controls below the grid.
    BeforeAfter pair;
    pair.frame = new QGroupBox(parent);
    pair.frame->setObjectName(QStringLiteral("fraBA"));
    pair.before = makePreviewView(QStringLiteral("ixBefore"), pair.frame);
    pair.after = makePreviewView(QStringLiteral("ixAfter"), pair.frame);
    pair.zoom = makeZoomToolbar(pair.frame, onZoomKey);
    auto *views = new QGridLayout;
    views->addWidget(new QLabel(QStringLiteral("Before"), pair.frame), 0, 0);
    views->addWidget(new QLabel(QStringLiteral("After"), pair.frame), 0, 1);
    views->addWidget(pair.before, 1, 0);
    views->addWidget(pair.after, 1, 1);
    views->addWidget(pair.zoom, 2, 0);
    pair.layout = new QVBoxLayout(pair.frame);
    pair.layout->addLayout(views);
    return pair;
}

} // namespace preview
