// A stand-in for the imaging view while its implementation is not in this tree: just
// enough of a view (an image, a zoom, an overlay fed with the mouse) for the annotation
// tests to bind, draw and burn in. It compiles to nothing once the real view is present.
#if !__has_include("platform/ImageView.cpp")

#include "platform/ImageView.h"
#include "platform/ViewOverlay.h"

#include <QMouseEvent>
#include <QPainter>

// Holds all of the view's state: the raster shown, the overlay that gets input, the zoom behind
// imageToWidget, the index, and the error text that LastError and SaveFile report.
struct ImageView::Private {
    Raster raster;
    ViewOverlay *overlay = nullptr;
    double zoom = 1;
    int index = -1;
    QString error = QStringLiteral("The imaging view is not available in this build.");
};

// d is made here and never reset, so every accessor below dereferences it without a check.
ImageView::ImageView(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>()) {}
ImageView::~ImageView() = default;

int ImageView::Index() const { return d->index; }
void ImageView::setIndex(int index) { d->index = index; }
// File properties hold nothing: the name reads empty, the page is 1, the type 0 and every page
// count 0, whatever was set.
QString ImageView::FileName() const { return {}; }
void ImageView::setFileName(const QString &) {}
int ImageView::PageNumber() const { return 1; }
void ImageView::setPageNumber(int) {}
int ImageView::FileType() const { return 0; }
QString ImageView::LastError() const { return d->error; }
int ImageView::PageCount(const QString &) { return 0; }
// Size, depth and resolution all come from the raster last given to setImageHandle, or from the
// default-made raster before that.
int ImageView::ImageWidth() const { return d->raster.width(); }
int ImageView::ImageHeight() const { return d->raster.height(); }
int ImageView::BitsPerPixel() const { return d->raster.bitsPerPixel; }
double ImageView::ResolutionX() const { return d->raster.resolutionX; }
double ImageView::ResolutionY() const { return d->raster.resolutionY; }
int ImageView::ResolutionUnit() const { return d->raster.resolutionUnit; }
bool ImageView::hasImage() const { return !d->raster.isNull(); }
ImageHandle ImageView::CopyImageHandle() { return d->raster; }
// Replacing the raster schedules a repaint, so the new image shows at the current zoom.
void ImageView::setImageHandle(const ImageHandle &image) { d->raster = image; update(); }
void ImageView::setSaveFileName(const QString &) {}
void ImageView::setSaveFileType(int) {}
void ImageView::setSaveAppend(bool) {}
// Saving always fails, with the same text LastError returns.
Status ImageView::SaveFile() { return Status::failure(d->error); }
double ImageView::ZoomFactor() const { return d->zoom; }
void ImageView::ZoomToFactor(double factor) { d->zoom = factor; update(); }
// A pure scale with no offset, so the image's top-left stays at the widget's top-left; at zoom 2,
// image point (10, 20) lands on widget point (20, 40).
QTransform ImageView::imageToWidget() const { return QTransform::fromScale(d->zoom, d->zoom); }
void ImageView::Refresh() { update(); }
void ImageView::setOverlay(ViewOverlay *overlay) { d->overlay = overlay; update(); }
ViewOverlay *ImageView::overlay() const { return d->overlay; }

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::gray);
    painter.setTransform(imageToWidget());
    painter.drawImage(0, 0, d->raster.image);
    // The transform is reset after the image is drawn, so the overlay starts from an untransformed
    // painter and applies the mapping it is handed.
    painter.resetTransform();
    if (d->overlay)
        d->overlay->paintOverlay(painter, imageToWidget());
}

// Maps the mouse back into image coordinates through the inverse scale: at zoom 2, widget point
// (40, 60) becomes image point (20, 30).
static QPointF imagePosOf(const ImageView *view, QMouseEvent *event)
{
    return view->imageToWidget().inverted().map(event->position());
}

void ImageView::resizeEvent(QResizeEvent *event) { QWidget::resizeEvent(event); }
// Each mouse handler forwards to the overlay only when one is set; with none, the event goes
// nowhere, not even to QWidget.
void ImageView::mousePressEvent(QMouseEvent *event)
{
    if (d->overlay)
        d->overlay->overlayMousePress(event, imagePosOf(this, event));
}
void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (d->overlay)
        d->overlay->overlayMouseMove(event, imagePosOf(this, event));
}
void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (d->overlay)
        d->overlay->overlayMouseRelease(event, imagePosOf(this, event));
}
void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (d->overlay)
        d->overlay->overlayMouseDoubleClick(event, imagePosOf(this, event));
}
void ImageView::wheelEvent(QWheelEvent *event) { QWidget::wheelEvent(event); }
// Keys reach the overlay without a position; resize, wheel, focus and drop events fall through to
// QWidget's defaults.
void ImageView::keyPressEvent(QKeyEvent *event)
{
    if (d->overlay)
        d->overlay->overlayKeyPress(event);
}
void ImageView::focusOutEvent(QFocusEvent *event) { QWidget::focusOutEvent(event); }
void ImageView::dragEnterEvent(QDragEnterEvent *event) { QWidget::dragEnterEvent(event); }
void ImageView::dropEvent(QDropEvent *event) { QWidget::dropEvent(event); }

#endif
