// The thumbnail strip: page elements, layout, scrolling, marking and the splitter.
#include "document/frmImgClnt.h"

#include "common/VbMath.h"
#include "common/modVars.h"
#include "document/ThumbCanvas.h"
#include "platform/Twips.h"
#include "document/WindowLayout.h"
#include "platform/view/ImageView.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

namespace {

// Geometry of the strip (twips).
constexpr int kCellWidth = 1740;
constexpr int kGap = 280;
constexpr int kThumbWidth = 1460;
constexpr int kThumbHeight = 1825;
constexpr int kNarrowThumbWidth = 1220;
constexpr int kNarrowThumbHeight = 1525;
constexpr int kNarrowCanvasWidth = 2020;
constexpr int kLabelGap = 10;
constexpr int kCellHeight = 2105;
constexpr int kViewportInset = layout::kInnerWidthMargin;
constexpr int kScrollUnit = 200;
constexpr int kSplitterMinLeft = 2100;
constexpr int kSplitterMinRoom = 2100;
constexpr int kEdtRightMargin = layout::kFrameRightMargin;
constexpr int kLabelHeight = 240;

} // namespace

ImageView *frmImgClnt::loadThumbnail(int index)
{
    auto *thumb = new ImageView(m_picChild);
    thumb->setObjectName(QStringLiteral("ixTmb(%1)").arg(index));
    thumb->setIndex(index);
    // Every page element shows its whole page; a page read from a file stays unread at
    // full size until something needs it.
    thumb->setThumbnailMode(1);
    thumb->setFocusPolicy(Qt::ClickFocus);
    auto *label = new QLabel(m_picChild);
    label->setObjectName(QStringLiteral("lblTmb(%1)").arg(index));
    label->setAlignment(Qt::AlignCenter);
    if (index > 0) {
        // New elements take the design element's size and look.
        twips::setGeometry(thumb, twips::Left(m_ixTmb[0]), twips::Top(m_ixTmb[0]), twips::Width(m_ixTmb[0]),
                           twips::Height(m_ixTmb[0]));
        label->setAutoFillBackground(true);
        label->setPalette(m_lblTmb[0]->palette());
    }
    twips::setGeometry(label, twips::Left(thumb), twips::Top(thumb) + twips::Height(thumb) + kLabelGap,
                       twips::Width(thumb), kLabelHeight);
    m_ixTmb.append(thumb);
    m_lblTmb.append(label);

    connect(thumb, &ImageView::Click, this, [this](int i) { ixTmb_Click(i); });
    connect(thumb, &ImageView::DblClick, this, &frmImgClnt::ixTmb_DblClick);
    connect(thumb, &ImageView::MouseDown, this, &frmImgClnt::ixTmb_MouseDown);
    connect(thumb, &ImageView::KeyDown, this, &frmImgClnt::ixTmb_KeyDown);
    return thumb;
}

void frmImgClnt::unloadLastThumbnail()
{
    if (pageCount() <= 1)
        return;
    delete m_ixTmb.takeLast();
    delete m_lblTmb.takeLast();
}

void frmImgClnt::renumberThumbnails()
{
    for (int i = 0; i < pageCount(); ++i) {
        m_ixTmb[i]->setIndex(i);
        m_ixTmb[i]->setObjectName(QStringLiteral("ixTmb(%1)").arg(i));
        m_lblTmb[i]->setObjectName(QStringLiteral("lblTmb(%1)").arg(i));
    }
}

void frmImgClnt::ixTmb_Click(int index)
{
    if (index < 0 || index >= pageCount())
        return;
    fnClearSelection();
    if (isSinglePageDocument()) {
        m_ixTmb[index]->setImageHandle(m_ixMain->CopyImageHandle());
        m_ixTmb[index]->setFrameStyle(3);
        return;
    }
    if (m_shiftHeld) {
        m_ixTmb[index]->setFrameStyle(3);
        return;
    }
    if (modVars.PageModified) {
        fnStoreCurrentPage();
        modVars.PageModified = false;
    }
    for (ImageView *thumb : std::as_const(m_ixTmb))
        thumb->setFrameStyle(0);
    m_ixTmb[index]->setFrameStyle(3);
    modVars.CurPage = index;
    fnRefreshMainDisplay(index + 1);
    fnScrollTmbToCurrent();
}

void frmImgClnt::fnStoreCurrentPage()
{
    if (isSinglePageDocument()) {
        m_ixTmb[0]->setImageHandle(m_ixMain->CopyImageHandle());
        return;
    }
    if (ImageView *thumb = ixTmb(modVars.CurPage)) {
        thumb->setImageHandle(m_ixMain->CopyImageHandle());
        fnStorePageAnnotations(modVars.CurPage);
    }
}

void frmImgClnt::fnOrganizeThumbs()
{
    if (isSinglePageDocument()) {
        twips::setLeft(m_lblTmb[0], twips::Left(m_ixTmb[0]));
        twips::setTop(m_lblTmb[0], twips::Top(m_ixTmb[0]) + twips::Height(m_ixTmb[0]) + kLabelGap);
        return;
    }
    const int viewportWidth = twips::Width(m_picMain);
    const int viewportHeight = twips::Height(m_picMain);
    const int count = pageCount();

    // The largest number of cells whose total is strictly less than the room, at least one.
    int columns = 0;
    while (columns * kCellWidth < viewportWidth - kGap)
        ++columns;
    columns = std::max(1, columns - 1);
    const int rows = (count + columns - 1) / columns;

    int thumbWidth = kThumbWidth;
    int thumbHeight = kThumbHeight;
    if (viewportHeight < rows * kCellHeight + kGap) {
        twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset - int(twips::fromPixelsX(m_vsTmb->sizeHint().width())));
        picMain_Resize();
        if (twips::Width(m_picChild) < kNarrowCanvasWidth && columns == 1) {
            thumbWidth = kNarrowThumbWidth;
            thumbHeight = kNarrowThumbHeight;
        }
        twips::setHeight(m_picChild, (thumbHeight + kGap) * rows + kGap);
        if (twips::Height(m_picChild) > twips::Height(m_picMain)) {
            twips::setGeometry(m_vsTmb, twips::Left(m_picMain) + twips::Width(m_picMain), twips::Top(m_picMain),
                               int(twips::fromPixelsX(m_vsTmb->sizeHint().width())), twips::Height(m_picMain));
            m_vsTmb->setMaximum(roundHalfEven(double(twips::Height(m_picChild) - twips::Height(m_picMain)) / kScrollUnit));
            m_vsTmb->show();
        } else {
            twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset);
            picMain_Resize();
            twips::setHeight(m_picChild, twips::Height(m_picMain));
            m_vsTmb->hide();
        }
    } else {
        twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset);
        picMain_Resize();
        m_vsTmb->hide();
    }

    for (int i = 0; i < count; ++i) {
        const int c = i % columns;
        const int r = i / columns;
        ImageView *thumb = m_ixTmb[i];
        twips::setGeometry(thumb, (thumbWidth + kGap) * c + kGap, (thumbHeight + kGap) * r + kGap, thumbWidth, thumbHeight);
        twips::setGeometry(m_lblTmb[i], twips::Left(thumb), twips::Top(thumb) + thumbHeight + kLabelGap, thumbWidth,
                           kLabelHeight);
    }
    // Re-apply the scroll position to the (possibly resized) canvas.
    vsTmb_Change();
}

void frmImgClnt::fnScrollTmbToCurrent()
{
    if (isSinglePageDocument())
        return;
    int marked = -1;
    for (int i = 0; i < pageCount(); ++i) {
        if (m_ixTmb[i]->FrameStyle() == 3) {
            marked = i;
            break;
        }
    }
    if (marked < 0)
        return;
    const int top = twips::Top(m_ixTmb[marked]);
    const int height = twips::Height(m_ixTmb[marked]);
    const int value = m_vsTmb->value();
    const int viewport = twips::Height(m_picMain);
    if (viewport + value * kScrollUnit < top + height + kGap)
        m_vsTmb->setValue(roundHalfEven(double(top + height + kGap - viewport) / kScrollUnit));
    else if (top + kGap < value * kScrollUnit)
        m_vsTmb->setValue(roundHalfEven(double(top - kGap) / kScrollUnit));
}

void frmImgClnt::vsTmb_Change()
{
    twips::setTop(m_picChild, -kScrollUnit * m_vsTmb->value());
}

void frmImgClnt::picMain_Resize()
{
    twips::setGeometry(m_picChild, 0, 0, twips::Width(m_picMain), twips::Height(m_picMain));
}

void frmImgClnt::fitFramesToSplitter()
{
    // Both frames follow the splitter: the page view starts at its right edge, the strip
    // ends at its left edge.
    twips::setLeft(m_fraEdt, twips::Left(m_imgDivider) + twips::Width(m_imgDivider));
    twips::setWidth(m_fraEdt, formWidth() - twips::Left(m_fraEdt) - kEdtRightMargin);
    twips::setWidth(m_ixMain, twips::Width(m_fraEdt) - kViewportInset);
    twips::setWidth(m_fraTmb, twips::Left(m_imgDivider) - twips::Left(m_fraTmb));
    twips::setWidth(m_picMain, twips::Width(m_fraTmb) - kViewportInset);
    picMain_Resize();
    fnOrganizeThumbs();
}

void frmImgClnt::picChild_DragDrop(QObject *source, double x, double)
{
    if (!source || source->objectName() != QLatin1String("imgDivider"))
        return;
    twips::setLeft(m_imgDivider, x <= kSplitterMinLeft ? kSplitterMinLeft : int(x));
    fitFramesToSplitter();
}

void frmImgClnt::ixMain_DragDrop(QObject *source, double x, double)
{
    if (!source || source->objectName() != QLatin1String("imgDivider"))
        return;
    if (twips::Width(m_fraEdt) - x <= kSplitterMinRoom)
        twips::setLeft(m_imgDivider, formWidth() - kSplitterMinRoom - twips::Width(m_imgDivider));
    else
        twips::setLeft(m_imgDivider, twips::Left(m_fraEdt) + int(x));
    fitFramesToSplitter();
}

void frmImgClnt::ixTmb_DblClick(int index)
{
    ixTmb_Click(index);
    if (!m_shiftHeld)
        mnuViewPageOnly_Click();
}

void frmImgClnt::ixTmb_MouseDown(int index, int button, int, double, double)
{
    if (button != 2)
        return;
    ixTmb_Click(index);
    modVars.PopupThumbIndex = index;
    m_mnuPopTmb->popup(QCursor::pos());
}

void frmImgClnt::ixTmb_KeyDown(int, int keyCode, int)
{
    deleteOrEscapeKey(keyCode);
}
