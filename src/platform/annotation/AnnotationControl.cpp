/*
 * Binds annotation layers to an image view, found by object name under the host window, and acts
 * as that view's overlay. As overlay it paints the current layer and passes mouse and key events
 * to a ToolEditor. Layers are kept by handle in a map, with one current layer that drawing,
 * copying, pasting and burning in work on; handle 0 means no layer. Private is the editor's host:
 * it hands over the current layer, the tool defaults and the hit tolerance, and turns edits into
 * AnnotationChanged signals. Annotations go to the clipboard and to page data encoded as a layer.
 */
#include "platform/annotation/AnnotationControl.h"

#include "platform/Dialogs.h"
#include "platform/view/ImageView.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/AnnotationPainter.h"
#include "platform/annotation/AnnotationTools.h"
#include "platform/annotation/BurnIn.h"
#include "platform/annotation/ToolDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <algorithm>
#include <map>

using namespace annotation;

namespace {

// Our own clipboard type: annotations never travel as a picture, so pasting an image and
// pasting annotations cannot be confused.
const QString kMimeType = QStringLiteral("application/x-sorvane-annotations");
const QString kNoImage = QStringLiteral("There is no image to burn the annotations into.");
const QString kNoMemory = QStringLiteral("There is not enough memory for this operation.");
const QString kPageReplaced =
    QStringLiteral("Another page was shown while the annotations were being burnt in: nothing was changed.");

// Divided by the view's zoom in hitTolerance: at zoom 2, 4 screen pixels reach 2 image pixels.
constexpr double kHandleReach = 4;     // screen pixels within which the mouse catches a shape
constexpr double kPasteOffset = 10;    // image pixels a paste onto its own place moves by
// A paste steps aside at most 100 times, which is 1000 image pixels, and then lands where it is
// even if it still covers something.
constexpr int kMaxPasteSteps = 100;

// Where an annotation lies, as one number: equal places give equal keys (and a rare
// collision only moves a paste one step further).
size_t placeKey(const Annotation &a)
{
    // Pointed kinds are told apart by their point count and their first and last points, boxed
    // kinds by their rect.
    const QPointF first = a.points.isEmpty() ? QPointF() : a.points.first();
    const QPointF last = a.points.isEmpty() ? QPointF() : a.points.last();
    return qHashMulti(0, int(a.kind), a.rect.x(), a.rect.y(), a.rect.width(), a.rect.height(),
                      a.points.size(), first.x(), first.y(), last.x(), last.y());
}

} // namespace

struct AnnotationControl::Private final : EditorHost {
    explicit Private(AnnotationControl *owner, QWidget *hostWindow) : q(owner), host(hostWindow) {}

    AnnotationControl *q;
    // The host and the view are held through QPointer, so either may be destroyed first; it then
    // reads as null.
    QPointer<QWidget> host;
    QString clientName;
    QPointer<ImageView> client;
    bool burnInCancelled = false;
    // std::map keeps a layer's address stable when other layers are added or erased, so a Layer
    // pointer from layer() survives addLayer.
    std::map<qint32, Layer> layers;
    qint32 current = 0;
    // Handles count up from 1 and are not handed out twice, which leaves 0 free to mean no layer.
    qint32 nextHandle = 1;
    ToolDefaults toolDefaults;
    ToolEditor editor{*this};
    bool startup = false;

    // Returns null for 0 and for an erased or unknown handle.
    Layer *layer(qint32 handle)
    {
        const auto it = layers.find(handle);
        return it == layers.end() ? nullptr : &it->second;
    }

    qint32 addLayer(QList<Annotation> items)
    {
        const qint32 handle = nextHandle++;
        // The handle is fresh, so operator[] always creates a new layer here.
        layers[handle].items = std::move(items);
        return handle;
    }

    void setCurrent(qint32 handle)
    {
        // A half-drawn shape belongs to the old layer and is dropped before the switch.
        editor.cancel();
        current = handle;
        repaint();
        // Emitted even when the handle does not change.
        emit q->CurrentLayerChanged(handle);
    }

    void deleteSelected(qint32 handle)
    {
        Layer *l = layer(handle);
        if (!l || l->selectedCount() == 0)
            return;
        l->items.removeIf([](const Annotation &a) { return a.selected; });
        repaint();
        // Emitted only when something was actually removed.
        emit q->AnnotationChanged(AnnoChangeDeleted, handle);
    }

    // EditorHost
    Layer *currentLayer() override { return layer(current); }
    Layer &ensureCurrentLayer() override
    {
        // Drawing with no current layer first creates one and makes it current, which emits
        // CurrentLayerChanged.
        if (!layer(current))
            setCurrent(addLayer({}));
        return *layer(current);
    }
    const ToolDefaults &defaults() const override { return toolDefaults; }
    double pixelsPerPoint() const override
    {
        // Without a view, the screen's pixels per point are used.
        return client ? pagePixelsPerPoint(client->ResolutionUnit(), client->ResolutionY()) : kScreenPixelsPerPoint;
    }
    double hitTolerance() const override
    {
        // The square root of the determinant is the view's mean zoom: at zoom 2 the reach is 2
        // image pixels. A collapsed transform counts as zoom 1.
        const double scale = client ? std::sqrt(std::fabs(client->imageToWidget().determinant())) : 1.0;
        return kHandleReach / (scale > 1e-6 ? scale : 1.0);
    }
    std::optional<QString> askText(const QString &title, const QString &initial) override
    {
        // The prompt is owned by the view's window, or by the host when there is no view.
        QWidget *owner = client ? client->window() : host.data();
        return dialogs::provider().inputBox(ToolEditor::kTextPrompt, title, initial, owner);
    }
    void changed(qint32 code) override { emit q->AnnotationChanged(code, current); }
    void repaint() override
    {
        if (client)
            client->updatePage();
    }
};

AnnotationControl::AnnotationControl(QWidget *hostWindow)
    : QObject(hostWindow), d(std::make_unique<Private>(this, hostWindow))
{
}

AnnotationControl::~AnnotationControl()
{
    // Detaches only if the view still has this control as its overlay, so another control that
    // took the view is left in place.
    if (d->client && d->client->overlay() == this)
        d->client->setOverlay(nullptr);
}

// --- Binding ---

QString AnnotationControl::ClientControlName() const { return d->clientName; }

ImageView *AnnotationControl::client() const { return d->client.data(); }

void AnnotationControl::setClientControlName(const QString &name)
{
    // Any shape being drawn is dropped, and the old view is detached and repainted before the new
    // name is looked up.
    d->editor.cancel();
    if (d->client && d->client->overlay() == this) {
        d->client->setOverlay(nullptr);
        d->client->update();
    }
    d->clientName = name;
    d->client = nullptr;
    // An empty name or a destroyed host leaves the control unbound.
    if (name.isEmpty() || !d->host)
        return;
    // findChild searches all descendants of the host, not only its direct children.
    d->client = d->host->findChild<ImageView *>(name);
    if (d->client) {
        d->client->setOverlay(this);
        d->client->update();
    }
}

// --- Layers ---

qint32 AnnotationControl::CreateLayer()
{
    // A fresh layer is the one the next drawing goes on.
    const qint32 handle = d->addLayer({});
    d->setCurrent(handle);
    return handle;
}

qint32 AnnotationControl::CurrentLayer() const { return d->current; }

void AnnotationControl::ActivateLayer(qint32 layer)
{
    // 0 is accepted and clears the current layer; any other unknown handle is ignored.
    if (layer != 0 && !d->layer(layer))
        return;
    d->setCurrent(layer);
}

void AnnotationControl::DeleteLayer(qint32 layer)
{
    // An unknown handle does nothing. Erasing the current layer leaves no current layer.
    if (d->layers.erase(layer) == 0)
        return;
    if (layer == d->current)
        d->setCurrent(0);
}

void AnnotationControl::ClearAnnotations()
{
    // nextHandle is not reset, so handles from before the clear still find nothing.
    d->layers.clear();
    d->setCurrent(0);
}

int AnnotationControl::AnnotationCount(qint32 layer) const
{
    const Layer *l = d->layer(layer);
    return l ? int(l->items.size()) : 0;
}

// --- Page data ---

void AnnotationControl::SaveLayerToVariant(QByteArray &data, qint32 layer, int) const
{
    const Layer *l = d->layer(layer);
    // An empty or unknown layer saves as empty data, which pageLoaded treats as no layer.
    data = (l && !l->items.isEmpty()) ? encodeLayer(l->items) : QByteArray();
}

Result<qint32> AnnotationControl::LoadLayerFromVariant(const QByteArray &data)
{
    // A layer that fails to decode returns the decoder's status and adds nothing. A good one is
    // added without becoming current.
    Result<QList<Annotation>> items = decodeLayer(data);
    if (!items)
        return items.status();
    return d->addLayer(std::move(*items));
}

// --- Editing ---

void AnnotationControl::CopyAnnotations()
{
    const Layer *l = d->currentLayer();
    if (!l || l->selectedCount() == 0)
        return;
    QList<Annotation> chosen;
    for (const Annotation &a : l->items) {
        if (a.selected)
            chosen.append(a);
    }
    // The clipboard takes ownership of the mime data.
    auto *mime = new QMimeData;
    mime->setData(kMimeType, encodeLayer(chosen));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void AnnotationControl::CutAnnotations()
{
    // Copying comes first, while the selection still exists.
    CopyAnnotations();
    DeleteSelectedAnnotations();
}

void AnnotationControl::PasteAnnotations()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kMimeType))
        return;
    Result<QList<Annotation>> pasted = decodeLayer(mime->data(kMimeType));
    if (!pasted || pasted->isEmpty())
        return;
    d->editor.cancel();
    // Checks whether the existing layer can still be stored with the pasted items added. With no
    // current layer, nothing is checked.
    if (const Layer *now = d->currentLayer(); now && !layerCanTake(now->items, *pasted))
        return;   // the layer could not be stored any more
    Layer &l = d->ensureCurrentLayer();

    // Pasting where the copies came from would hide them under the originals: step aside.
    QSet<size_t> taken;
    for (const Annotation &e : std::as_const(l.items))
        taken.insert(placeKey(e));
    // Each step moves every pasted item 10 pixels right and down until none sits on an existing
    // place. Copies pasted over their originals land at +10,+10; pasted again they land at
    // +20,+20, since +10 is now taken.
    for (int step = 0; step < kMaxPasteSteps; ++step) {
        const bool covers = std::any_of(pasted->cbegin(), pasted->cend(),
                                        [&](const Annotation &p) { return taken.contains(placeKey(p)); });
        if (!covers)
            break;
        for (Annotation &p : *pasted)
            p.translate(QPointF(kPasteOffset, kPasteOffset));
    }
    // Only the pasted items end up selected, so a following cut or delete acts on them.
    for (Annotation &a : l.items)
        a.selected = false;
    for (Annotation &p : *pasted) {
        p.selected = true;
        l.items.append(std::move(p));
    }
    d->repaint();
    d->changed(AnnoChangeAdded);
}

bool AnnotationControl::PasteAvailable() const
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(kMimeType);
}

bool AnnotationControl::AnnotationsSelected() const
{
    const Layer *l = d->currentLayer();
    return l && l->selectedCount() > 0;
}

void AnnotationControl::DeleteSelectedAnnotations()
{
    d->deleteSelected(d->current);
}

void AnnotationControl::SelectAllInLayer(qint32 layer, bool select)
{
    Layer *l = d->layer(layer);
    if (!l)
        return;
    for (Annotation &a : l->items)
        a.selected = select;
    d->repaint();
}

void AnnotationControl::DeleteSelectedInLayer(qint32 layer)
{
    d->deleteSelected(layer);
}

Status AnnotationControl::BurnIn(int)
{
    // The page keeps its own depth: the caller's depth may be another view's (a save burns
    // into each page while passing the main view's depth).
    return burnInto(PageColour::KeepDepth);
}

Status AnnotationControl::BurnInKeepingColour()
{
    return burnInto(PageColour::TakeColour);
}

bool AnnotationControl::BurnInLosesColour() const
{
    const Layer *l = d->currentLayer();
    if (!d->client || !d->client->hasImage() || !l || l->items.isEmpty())
        return false;
    return burnInLosesColour(d->client->CopyImageHandle(), l->items);
}

bool AnnotationControl::LastBurnInCancelled() const
{
    return d->burnInCancelled;
}

Status AnnotationControl::burnInto(PageColour colour)
{
    // Reset first, so the flag reports only on this call.
    d->burnInCancelled = false;
    if (!d->client || !d->client->hasImage())
        return Status::failure(kNoImage);
    const Layer *l = d->currentLayer();
    // An empty or missing layer burns nothing and succeeds.
    if (!l || l->items.isEmpty())
        return {};
    ImageHandle page = d->client->CopyImageHandle();
    // A large page takes a while: the drawing runs as the view's edits run, off the window's
    // thread, on copies of its own (a cancelled one ends unseen).
    struct Burning {
        // The status starts as a failure, so only a burn that finishes reports success. The shared
        // state stays alive for as long as the work holds it.
        Status status = Status::failure(kNoMemory);
        ImageHandle page;
    };
    auto burning = std::make_shared<Burning>();
    burning->page = page;
    // The items are copied into the work, so edits to the layer during the burn do not reach it.
    if (!d->client->RunWork([burning, items = l->items, colour] {
            try {
                burning->status = burnIn(burning->page, items, colour);
            } catch (...) {
                burning->status = Status::failure(kNoMemory);
            }
        })) {
        // A cancelled run returns success and sets LastBurnInCancelled; any other failure carries
        // the view's error.
        d->burnInCancelled = d->client->LastEditCancelled();
        return d->burnInCancelled ? Status() : Status::failure(d->client->LastError());
    }
    if (!burning->status)
        return burning->status;
    // A different cache key means the view's image was replaced or changed during the burn, so the
    // result is thrown away.
    if (d->client->CopyImageHandle().image.cacheKey() != page.image.cacheKey())
        return Status::failure(kPageReplaced);
    d->client->setImageHandle(burning->page);
    burning.reset();
    letGoOffThread(std::move(page.image));
    d->changed(AnnoChangeModified);
    return {};
}

// --- Tools and their defaults ---

qint32 AnnotationControl::CurrentTool() const { return d->editor.tool(); }
void AnnotationControl::setCurrentTool(qint32 tool) { d->editor.setTool(tool); }

void AnnotationControl::SetToolDefault(qint32 tool, qint32 attribute, qint64 value)
{
    d->toolDefaults.set(tool, attribute, value);
}

qint64 AnnotationControl::GetToolDefault(qint32 tool, qint32 attribute) const
{
    return d->toolDefaults.get(tool, attribute);
}

void AnnotationControl::setToolImage(const QImage &image)
{
    // One pixel layout for every picture, so a stored layer reads back pixel for pixel; a
    // picture larger than a layer may hold is scaled down to fit.
    QImage picture = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
    // A side over the limit scales both sides, keeping the aspect ratio; the format is converted
    // again after scaling.
    if (picture.width() > kMaxToolPictureSide || picture.height() > kMaxToolPictureSide)
        picture = picture.scaled(kMaxToolPictureSide, kMaxToolPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
    d->toolDefaults.setImage(picture);
}

QImage AnnotationControl::toolImage() const { return d->toolDefaults.image(); }
QString AnnotationControl::StampText() const { return d->toolDefaults.stampText; }
void AnnotationControl::setStampText(const QString &text) { d->toolDefaults.stampText = text; }
QString AnnotationControl::ButtonText() const { return d->toolDefaults.buttonText; }
void AnnotationControl::setButtonText(const QString &text) { d->toolDefaults.buttonText = text; }
QFont AnnotationControl::StampFont() const { return d->toolDefaults.stampFont; }
void AnnotationControl::setStampFont(const QFont &font) { d->toolDefaults.stampFont = font; }
QFont AnnotationControl::TextFont() const { return d->toolDefaults.textFont; }
void AnnotationControl::setTextFont(const QFont &font) { d->toolDefaults.textFont = font; }
QFont AnnotationControl::ButtonFont() const { return d->toolDefaults.buttonFont; }
void AnnotationControl::setButtonFont(const QFont &font) { d->toolDefaults.buttonFont = font; }
bool AnnotationControl::StartupFlag() const { return d->startup; }
void AnnotationControl::setStartupFlag(bool on) { d->startup = on; }
bool AnnotationControl::deleteKeyDeletes() const { return d->editor.deleteKeyDeletes(); }
void AnnotationControl::setDeleteKeyDeletes(bool on) { d->editor.setDeleteKeyDeletes(on); }

// --- ViewOverlay ---

void AnnotationControl::paintOverlay(QPainter &painter, const QTransform &imageToWidget)
{
    const Layer *l = d->currentLayer();
    const Annotation *pending = d->editor.pending();
    // There is nothing to paint when no shape is being drawn and the layer is missing or empty.
    if (!pending && (!l || l->items.isEmpty()))
        return;
    const double ppp = d->pixelsPerPoint();
    painter.save();
    const QTransform base = painter.transform();
    // Annotations are painted in image pixels through imageToWidget. The rubber band and the
    // selection are painted afterwards, under the restored transform, with imageToWidget passed
    // in.
    painter.setTransform(imageToWidget * base);
    if (l) {
        for (const Annotation &a : l->items)
            paintAnnotation(painter, a, ppp);
    }
    if (pending)
        paintAnnotation(painter, *pending, ppp);
    painter.setTransform(base);
    if (pending && usesBox(pending->kind))
        paintRubberBand(painter, pending->rect, imageToWidget);
    if (l && l->selectedCount() > 0)
        paintSelection(painter, l->selectedBounds(), imageToWidget);
    painter.restore();
}

bool AnnotationControl::overlayMousePress(QMouseEvent *event, QPointF imagePos)
{
    // The returned bool reports whether the editor handled the event.
    return d->editor.press(event->button(), event->modifiers(), imagePos);
}

bool AnnotationControl::overlayMouseMove(QMouseEvent *event, QPointF imagePos)
{
    return d->editor.move(event->buttons(), imagePos);
}

bool AnnotationControl::overlayMouseRelease(QMouseEvent *event, QPointF imagePos)
{
    return d->editor.release(event->button(), imagePos);
}

bool AnnotationControl::overlayMouseDoubleClick(QMouseEvent *event, QPointF imagePos)
{
    return d->editor.doubleClick(event->button(), imagePos);
}

bool AnnotationControl::overlayKeyPress(QKeyEvent *event)
{
    // Only the key code reaches the editor, not the modifiers.
    return d->editor.key(event->key());
}

void AnnotationControl::pageLoaded(const QByteArray &storedLayer)
{
    if (storedLayer.isEmpty())
        return;
    Result<QList<Annotation>> items = decodeLayer(storedLayer);
    if (!items)
        return;   // a damaged layer is dropped; the page itself is still shown
    // Each loaded page's layer becomes a new current layer, and earlier layers stay in the map.
    d->setCurrent(d->addLayer(std::move(*items)));
}

void AnnotationControl::pageMoved(const QTransform &placement)
{
    // A shape half drawn has its points where the page was.
    d->editor.cancel();
    // Every layer follows the page, not only the current one.
    for (auto &[handle, layer] : d->layers) {
        for (Annotation &a : layer.items)
            a.followPage(placement);
    }
    d->repaint();
}

QByteArray AnnotationControl::layerForSave()
{
    QByteArray data;
    // Saves the current layer, giving empty data when there is none.
    SaveLayerToVariant(data, d->current);
    return data;
}
