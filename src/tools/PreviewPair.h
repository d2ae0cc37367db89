#pragma once

#include "platform/view/ImageView.h"

#include <QList>
#include <QString>

class QToolBar;
class QWidget;

// The before-and-after preview of the editing dialogs: a source view holding an untouched
// copy of the main view's image and followers that show its zoom and scroll position.
class QGroupBox;
class QVBoxLayout;

namespace preview {

// The zoom ladder: 0.15, 0.25, 0.5, 0.75, 1.0.
float nextZoomFactor(float current, const QString &key);   // key "in" or "out"; another key gives current

// Horizontal and vertical scroll that centre a zoomed image in a view of the given size
// (display pixels): half the overhang, rounded halves to even, 0 when it fits.
int centredScroll(int imageExtent, double zoom, int viewExtent);
void centre(ImageView &source);

// Opening the pair: both at zoom 1.0, the main image copied into source and from there
// into after, source centred and after scrolled alike.
void open(ImageView &source, ImageView &after, ImageView &main);
// Source alone (the separation dialog fills its channel views itself).
void openSource(ImageView &source, ImageView &main);
// The after view back to an untouched copy of the source.
void reset(ImageView &source, ImageView &after);
// One zoom step on source; followers take its factor and scroll position.
void zoomStep(const QString &key, ImageView &source, const QList<ImageView *> &followers);
// Scrolling any of the views by hand scrolls the others with it: the followers always show
// the source's scroll position.
void follow(ImageView &source, const QList<ImageView *> &followers);

// The zoom toolbar tlbBefore with its buttons "in" ("Zoom In") and "out" ("Zoom Out").
// Clicking one calls onKey with the button's key.
QToolBar *makeZoomToolbar(QWidget *parent, const std::function<void(const QString &)> &onKey);

// A view the size of the dialogs' preview boxes. It never takes the keyboard: the dialog's
// keys (Escape for Cancel) work wherever the user clicked.
ImageView *makePreviewView(const QString &name, QWidget *parent);

// The before/after frame fraBA: "Before" and "After" over the views ixBefore and ixAfter,
// the zoom toolbar under the first. The dialog adds its own controls to layout.
struct BeforeAfter {
    QGroupBox *frame = nullptr;
    ImageView *before = nullptr;
    ImageView *after = nullptr;
    QToolBar *zoom = nullptr;
    QVBoxLayout *layout = nullptr;
};
BeforeAfter makeBeforeAfter(QWidget *parent, const std::function<void(const QString &)> &onZoomKey);

} // namespace preview
