// Mouse modes, rectangle selection, the magnifier and the floating paste on the main view.
#include "document/frmImgClnt.h"

#include "common/VbMath.h"
#include "common/modVars.h"
#include "platform/Twips.h"
#include "document/magnifier/frmMagWindow.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/view/ImageView.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace {

// Codes handed to ImageView::setMousePointer. kPointerIcon shows the picture last given to
// setMouseIcon. kPointerMove also serves as a flag: MouseMove sets it while the pointer is over
// the floating image, and MouseDown tests for it.
constexpr int kPointerArrow = 1;
constexpr int kPointerCross = 2;
constexpr int kPointerMagnify = 30;
constexpr int kPointerMove = 43;
constexpr int kPointerIcon = 99;
// The magnifier window's size (twips) and enlargement over the view's zoom.
constexpr int kMagnifierWidth = 3000;
constexpr int kMagnifierHeight = 2400;
// Multiplies the view's zoom: a view at 0.5 gives the magnifier a zoom of 2.5.
constexpr double kMagnification = 5.0;

// The hand pictures of the hand mode: open when released, closed while panning.
QPixmap handPicture(bool closed)
{
    // A 24×24 transparent cursor picture with a white hand outlined in black.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.4));
    p.setBrush(Qt::white);
    QPainterPath hand;
    // The closed hand draws its fingertips lower (at y 9 instead of 4), so the fingers look
    // curled.
    const double fingerTop = closed ? 9 : 4;
    hand.moveTo(7, 21);
    hand.lineTo(5, 13);
    hand.quadTo(5, 11, 7, 12);
    hand.lineTo(8, 14);
    // Four finger bumps start at x 8, 11, 14 and 17, each 3 wide and peaking at fingerTop; the
    // last one ends at x 20, where the hand's right side begins.
    for (int finger = 0; finger < 4; ++finger) {
        const double x = 8 + finger * 3;
        hand.lineTo(x, fingerTop + 2);
        hand.quadTo(x + 1.5, fingerTop, x + 3, fingerTop + 2);
    }
    hand.lineTo(20, 14);
    hand.quadTo(20, 21, 16, 21);
    hand.closeSubpath();
    p.drawPath(hand);
    return pixmap;
}

// Turns twips into view pixels, rounding halves to even. For example, at 15 twips per pixel, 1500
// twips gives 100.
int viewX(double twipsX) { return roundHalfEven(twipsX / screen::twipsPerPixelX()); }
int viewY(double twipsY) { return roundHalfEven(twipsY / screen::twipsPerPixelY()); }

} // namespace

// The leading int in each signal is dropped; the handlers get only button, shift and twip
// coordinates, or the key and shift.
void frmImgClnt::connectMainViewMouse()
{
    connect(m_ixMain, &ImageView::MouseDown, this,
            [this](int, int button, int shift, double x, double y) { ixMain_MouseDown(button, shift, x, y); });
    connect(m_ixMain, &ImageView::MouseMove, this,
            [this](int, int button, int shift, double x, double y) { ixMain_MouseMove(button, shift, x, y); });
    connect(m_ixMain, &ImageView::MouseUp, this,
            [this](int, int button, int shift, double x, double y) { ixMain_MouseUp(button, shift, x, y); });
    connect(m_ixMain, &ImageView::KeyDown, this, [this](int, int key, int shift) { ixMain_KeyDown(key, shift); });
}

// Used by the arrow and hand modes.
void frmImgClnt::dropSelectionOutline()
{
    // No command acts on a selection in these modes: neither the band nor the outline of
    // the selected region stays on the page.
    m_ixMain->RubberBand(false);
    m_ixMain->setRegionActive(false);
    m_ixMain->RegionClear();
}

// Arrow mode is the only mode here that leaves the annotation palette open, and it hands the
// annotation control its pointer tool.
void frmImgClnt::fnSetModeArrow()
{
    setButtonValue(QStringLiteral("selarrow"), true);
    m_ixMain->setMousePointer(kPointerArrow);
    dropSelectionOutline();
    m_nxMain->setCurrentTool(AnnoToolPointer);
}

// Starts with the open hand; MouseDown and MouseUp switch between the closed and open pictures.
void frmImgClnt::fnSetModeHand()
{
    setButtonValue(QStringLiteral("selhand"), true);
    m_ixMain->setMouseIcon(handPicture(false));
    m_ixMain->setMousePointer(kPointerIcon);
    dropSelectionOutline();
    m_nxMain->setCurrentTool(AnnoToolNone);
    unloadAnnotationPalette();
}

// Unlike arrow and hand modes, the current selection outline is left in place.
void frmImgClnt::fnSetModeRect()
{
    setButtonValue(QStringLiteral("selrect"), true);
    m_ixMain->setMousePointer(kPointerCross);
    m_nxMain->setCurrentTool(AnnoToolNone);
    unloadAnnotationPalette();
}

void frmImgClnt::fnSetModeMagnify()
{
    setButtonValue(QStringLiteral("selmagnify"), true);
    m_ixMain->setMousePointer(kPointerMagnify);
    m_nxMain->setCurrentTool(AnnoToolNone);
    unloadAnnotationPalette();
}

void frmImgClnt::unloadAnnotationPalette()
{
    // The palette's own unload puts the pointer tool back and clears the menu's check mark.
    if (m_palette)
        m_palette->close();
}

// A pending paste takes any button. A press with the move pointer starts a drag; a press anywhere
// else merges the paste. Otherwise only the left button (1) acts, according to the checked mode
// button.
void frmImgClnt::ixMain_MouseDown(int button, int, double x, double y)
{
    // The press point in view pixels is the starting point for hand panning.
    m_lastPointerX = viewX(x);
    m_lastPointerY = viewY(y);
    if (m_pastePending) {
        followFloatingImage();
        if (m_ixMain->MousePointer() == kPointerMove) {
            m_floatDragging = true;
            // The grab offset keeps the image's position relative to the pointer during the drag:
            // a press at (130,80) on an image at (100,50) gives (30,30).
            m_floatGrabX = viewX(x) - m_floatLeft;
            m_floatGrabY = viewY(y) - m_floatTop;
            m_ixMain->setMousePointer(kPointerMove);
        } else {
            CommitPendingPaste();
        }
        return;
    }
    if (button != 1)
        return;
    if (buttonValue(QStringLiteral("selrect"))) {
        // A new band first clears the old selection and any region outline.
        fnClearSelection();
        m_ixMain->RubberBand(true, m_lastPointerX, m_lastPointerY);
    } else if (buttonValue(QStringLiteral("selmagnify"))) {
        showMagnifier();
    } else if (buttonValue(QStringLiteral("selhand"))) {
        m_ixMain->setMouseIcon(handPicture(true));
        m_ixMain->setMousePointer(kPointerIcon);
    }
}

// A drag in progress takes priority. Without a paste pending, only left-button moves act, per
// mode. With a paste pending, the pointer shape shows whether it is over the floating image.
void frmImgClnt::ixMain_MouseMove(int button, int, double x, double y)
{
    if (m_floatDragging) {
        dragFloatingImage(x, y);
        return;
    }
    if (!m_pastePending) {
        if (button != 1)
            return;
        if (buttonValue(QStringLiteral("selhand"))) {
            // The offset grows by the previous x minus the current x. Dragging left from 200 to
            // 190 adds 10, so the page follows the hand.
            m_ixMain->setScrollOffsetX(m_ixMain->ScrollOffsetX() + m_lastPointerX - viewX(x));
            m_lastPointerX = viewX(x);
            m_ixMain->setScrollOffsetY(m_ixMain->ScrollOffsetY() + m_lastPointerY - viewY(y));
            m_lastPointerY = viewY(y);
        } else if (buttonValue(QStringLiteral("selrect"))) {
            m_ixMain->RubberBandTo(viewX(x), viewY(y));
        } else if (buttonValue(QStringLiteral("selmagnify"))) {
            moveMagnifier();
        }
        return;
    }
    followFloatingImage();
    const double px = x / screen::twipsPerPixelX();
    const double py = y / screen::twipsPerPixelY();
    // A strict inside test, done in unrounded view pixels against the floating image's rectangle.
    const bool over = m_floatLeft < px && px < m_floatLeft + m_floatWidth && m_floatTop < py && py < m_floatTop + m_floatHeight;
    m_ixMain->setMousePointer(over ? kPointerMove : kPointerCross);
}

// Any release ends a drag. A left release also finishes the mode's action: it closes the
// magnifier, turns the band into a region, or reopens the hand.
void frmImgClnt::ixMain_MouseUp(int button, int, double x, double y)
{
    // Zeroing the last point means the next pan starts from a fresh press.
    m_lastPointerX = 0;
    m_lastPointerY = 0;
    if (m_floatDragging) {
        // The final position is not clamped, unlike dragFloatingImage.
        m_floatLeft = viewX(x) - m_floatGrabX;
        m_floatTop = viewY(y) - m_floatGrabY;
        m_ixMain->FloatImageMove(m_floatLeft, m_floatTop);
        m_ixMain->setMousePointer(kPointerMove);
    } else if (button == 1) {
        if (buttonValue(QStringLiteral("selmagnify"))) {
            closeMagnifier();
        } else if (buttonValue(QStringLiteral("selrect"))) {
            // A region is made only for a selection at least 1 by 1; a simple click leaves none.
            if (m_ixMain->SelectionHeight() >= 1 && m_ixMain->SelectionWidth() >= 1)
                selectionToRegion();
        } else if (buttonValue(QStringLiteral("selhand"))) {
            m_ixMain->setMouseIcon(handPicture(false));
            m_ixMain->setMousePointer(kPointerIcon);
        }
    }
    m_floatDragging = false;
}

void frmImgClnt::ixMain_KeyDown(int keyCode, int)
{
    deleteOrEscapeKey(keyCode);
}

// Shared by the page's and the thumbnails' key handlers.
void frmImgClnt::deleteOrEscapeKey(int keyCode)
{
    // On the page and on the thumbnails alike: with a paste pending, Delete and Esc drop
    // it; otherwise Delete is Edit, Delete and Esc does nothing.
    if (keyCode == keycodes::VkDelete) {
        if (m_pastePending)
            dropPendingPaste();
        else
            mnuEditDelete_Click();
    } else if (keyCode == keycodes::VkEscape && m_pastePending) {
        dropPendingPaste();
    }
}

// Turns the rubber-band rectangle into a closed four-corner region, traced clockwise from its
// top-left. The region is turned off while it is rebuilt and turned on once it is closed.
void frmImgClnt::selectionToRegion()
{
    const int l = m_ixMain->SelectionLeft();
    const int t = m_ixMain->SelectionTop();
    const int w = m_ixMain->SelectionWidth();
    const int h = m_ixMain->SelectionHeight();
    m_ixMain->setRegionActive(false);
    m_ixMain->RegionClear();
    m_ixMain->RegionAddPoint(l, t);
    m_ixMain->RegionAddPoint(l + w, t);
    m_ixMain->RegionAddPoint(l + w, t + h);
    m_ixMain->RegionAddPoint(l, t + h);
    m_ixMain->RegionClose();
    m_ixMain->setRegionActive(true);
}

// Leaves floating-image mode and clears band and region. It does not touch m_pastePending; callers
// that drop a paste reset it themselves.
void frmImgClnt::fnClearSelection()
{
    m_ixMain->FloatImageMode(false);
    m_ixMain->RubberBand(false);
    m_ixMain->setRegionActive(false);
    m_ixMain->RegionClear();
}

// Does nothing unless a selection exists, that is, its width is not 0.
void frmImgClnt::fnClearSelArea()
{
    if (m_ixMain->SelectionWidth() != 0)
        m_ixMain->ReplaceColors(0x000000, 0xFFFFFF, 0xFFFFFF);
}

// Returns false, changing nothing, when the clipboard holds no image or the image is null.
// Otherwise any selection is cleared and the image floats at the visible top-left.
bool frmImgClnt::startFloatingPaste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return false;
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull())
        return false;
    fnClearSelection();
    const double zoom = m_ixMain->ZoomFactor();
    const Raster pasted = rasterFromImage(picture);
    // The floating size is in view pixels: a 200×100 image at zoom 1.5 gives 300×150.
    m_floatWidth = roundHalfEven(zoom * pasted.width());
    m_floatHeight = roundHalfEven(zoom * pasted.height());
    // The pasted image floats at the visible top-left of the page; the clipboard keeps it.
    m_ixMain->FloatImageStart(pasted, m_ixMain->ScrollOffsetX() / zoom,
                              m_ixMain->ScrollOffsetY() / zoom);
    // A left and top of 0 in view pixels is the visible top-left, where FloatImageStart placed the
    // image.
    m_pastePending = true;
    m_floatLeft = 0;
    m_floatTop = 0;
    return true;
}

// Copies the drawn rectangle into the m_float fields so hit tests and drags use where the image
// really is.
void frmImgClnt::followFloatingImage()
{
    // The floating image is drawn on the page: when the page scrolls or zooms under it (the
    // wheel, the scroll bars, the image toolbar), it moves with the page.
    if (!m_ixMain->floatImageActive())
        return;
    const QRect drawn = m_ixMain->floatImageRect();
    m_floatLeft = drawn.left();
    m_floatTop = drawn.top();
    m_floatWidth = drawn.width();
    m_floatHeight = drawn.height();
}

// Does nothing without a pending paste. The flags are cleared first, so a call made while merging
// finds none pending.
void frmImgClnt::CommitPendingPaste()
{
    if (!m_pastePending)
        return;
    m_pastePending = false;
    m_floatDragging = false;
    // It goes into the page where it is drawn, however the page scrolled since.
    const QPointF at = m_ixMain->floatImagePosition();
    // The image position is rounded to whole pixels before merging.
    m_ixMain->FloatImageMerge(roundHalfEven(at.x()), roundHalfEven(at.y()));
    m_ixMain->setRegionActive(false);
    m_ixMain->FloatImageEnd();
    m_ixMain->RegionClear();
    // Marks both the document and the page as changed, so askToSaveChanges will offer to save.
    modVars.ImageModified = true;
    modVars.PageModified = true;
}

// Discards the floating image without marking anything modified.
void frmImgClnt::dropPendingPaste()
{
    m_ixMain->FloatImageEnd();
    fnClearSelection();
    m_pastePending = false;
    m_floatDragging = false;
}

// Moves the floating image with the pointer, keeping it inside the page and at or after the
// visible top-left. Dragging beyond the view edge also scrolls one step.
void frmImgClnt::dragFloatingImage(double x, double y)
{
    m_floatLeft = viewX(x) - m_floatGrabX;
    m_floatTop = viewY(y) - m_floatGrabY;
    const double zoom = m_ixMain->ZoomFactor();
    // The floating image stays right of and below the visible top-left, inside the page.
    if (m_floatLeft < 0)
        m_floatLeft = 0;
    else if (m_ixMain->ScrollOffsetX() + m_floatLeft + m_floatWidth > zoom * m_ixMain->ImageWidth())
        m_floatLeft = roundHalfEven(zoom * m_ixMain->ImageWidth() - m_floatWidth - m_ixMain->ScrollOffsetX());
    // As for x. For example, at zoom 2 an image 500 pixels wide is 1000 view pixels. With scroll
    // 600, float width 300 and left 200, the total is 1100 > 1000, so left becomes 1000 − 300 −
    // 600 = 100.
    if (m_floatTop < 0)
        m_floatTop = 0;
    else if (m_ixMain->ScrollOffsetY() + m_floatTop + m_floatHeight > zoom * m_ixMain->ImageHeight())
        m_floatTop = roundHalfEven(zoom * m_ixMain->ImageHeight() - m_floatHeight - m_ixMain->ScrollOffsetY());
    m_ixMain->FloatImageMove(m_floatLeft, m_floatTop);
    m_ixMain->setMousePointer(kPointerMove);

    // Dragging past an edge scrolls the page.
    if (x < 0)
        m_ixMain->setScrollOffsetX(m_ixMain->ScrollOffsetX() - m_ixMain->ScrollStepX());
    else if (x > twips::fromPixelsX(m_ixMain->width()))
        m_ixMain->setScrollOffsetX(m_ixMain->ScrollOffsetX() + m_ixMain->ScrollStepX());
    // x and y are in twips, so they are compared with the view's size turned into twips.
    if (y < 0)
        m_ixMain->setScrollOffsetY(m_ixMain->ScrollOffsetY() - m_ixMain->ScrollStepY());
    else if (y > twips::fromPixelsY(m_ixMain->height()))
        m_ixMain->setScrollOffsetY(m_ixMain->ScrollOffsetY() + m_ixMain->ScrollStepY());
}

// The window is made once and reused. Each showing gets a fresh copy of the page image and the
// current zoom times kMagnification.
void frmImgClnt::showMagnifier()
{
    if (!m_magnifier)
        m_magnifier = new frmMagWindow(this);
    m_magnifier->edtMag()->setImageHandle(m_ixMain->CopyImageHandle());
    m_magnifier->edtMag()->ZoomToFactor(m_ixMain->ZoomFactor() * kMagnification);
    m_magnifier->setSizeTwips(kMagnifierWidth, kMagnifierHeight);
    moveMagnifier();
    m_magnifier->show();
}

// Puts the magnifier window centred on the pointer's screen position and scrolls its view so the
// image point under the pointer sits at its centre.
void frmImgClnt::moveMagnifier()
{
    if (!m_magnifier)
        return;
    const double tppX = screen::twipsPerPixelX();
    const double tppY = screen::twipsPerPixelY();
    // The pointer position is in view pixels; it is mapped to screen pixels to place the window.
    const QPoint screenPoint = m_ixMain->mapToGlobal(QPoint(m_ixMain->PointerX(), m_ixMain->PointerY()));
    const double halfWidth = twips::fromPixelsX(m_magnifier->width()) / 2;
    const double halfHeight = twips::fromPixelsY(m_magnifier->height()) / 2;
    const double z = m_ixMain->ZoomFactor();
    const double zm = m_magnifier->edtMag()->ZoomFactor();
    // The image point under the pointer goes to the magnifier's centre.
    const int x = roundHalfEven(m_ixMain->ScrollOffsetX() / z + m_ixMain->PointerX() / z - (halfWidth / tppX) / zm);
    // Example: scroll 200, pointer 100 and z 2 give image point 150. With a half-height of 100
    // pixels and zm 10, 10 is taken off, giving 140, and NewCrop gets 1400.
    const int y = roundHalfEven(m_ixMain->ScrollOffsetY() / z + m_ixMain->PointerY() / z - (halfHeight / tppY) / zm);
    // The magnifier view scrolls in display pixels of its own zoom.
    m_magnifier->NewCrop(tppX * screenPoint.x() - halfWidth, tppY * screenPoint.y() - halfHeight,
                         roundHalfEven(x * zm), roundHalfEven(y * zm));
}

// The window is only closed, not deleted; showMagnifier reuses it.
void frmImgClnt::closeMagnifier()
{
    if (m_magnifier)
        m_magnifier->close();
}
