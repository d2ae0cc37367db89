/*
 * Feeds synthetic mouse, key, focus and drag-and-drop events to an ImageView inside a shown
 * window, and checks the signals it emits. Each signal carries the view's index first, then button
 * and shift codes, and positions converted from pixels to twips. Keys arrive as virtual key codes
 * with the same shift bits. A ViewOverlay, when set, is offered mouse positions in image pixels
 * and key presses, and may report them as taken. QSignalSpy records each emission so the arguments
 * can be read back.
 */
#include "platform/view/ImageView.h"
#include "platform/Screen.h"
#include "platform/view/ViewOverlay.h"

#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The view is a child of a 300x300 window, so it is shown with the window and the drop test can
// add a sibling beside it.
struct EventView {
    QWidget window;
    ImageView *view;
    EventView()
    {
        window.resize(300, 300);
        view = new ImageView(&window);
        view->setObjectName(QStringLiteral("ixMain"));
        // The index is -1 here; tests that read the index from the signals set their own.
        view->setIndex(-1);
        view->resize(200, 200);
        // A 400x400 page in a 200x200 view leaves room to scroll.
        view->CreateBlankImage(400, 400, 24, 0xffffff);
        window.show();
    }
};

// Records what the view offered; consumes presses when asked to.
class RecordingOverlay : public ViewOverlay {
public:
    // When true, presses and releases are reported as taken; moves, double clicks and keys never
    // are.
    bool consume = false;
    QList<QPointF> presses;
    int paints = 0;
    void paintOverlay(QPainter &, const QTransform &) override { ++paints; }
    bool overlayMousePress(QMouseEvent *, QPointF imagePos) override
    {
        // Keeps every press position so a test can check the image coordinates the view computed.
        presses << imagePos;
        return consume;
    }
    bool overlayMouseMove(QMouseEvent *, QPointF) override { return false; }
    bool overlayMouseRelease(QMouseEvent *, QPointF) override { return consume; }
    bool overlayMouseDoubleClick(QMouseEvent *, QPointF) override { return false; }
    bool overlayKeyPress(QKeyEvent *) override { return false; }
    void pageLoaded(const QByteArray &) override {}
    QByteArray layerForSave() override { return {}; }
};

} // namespace

TEST(ImageViewEvents, PressMoveReleaseReportTwipsAndAClick)
{
    EventView e;
    e.view->setIndex(3);
    QSignalSpy down(e.view, &ImageView::MouseDown);
    QSignalSpy up(e.view, &ImageView::MouseUp);
    QSignalSpy move(e.view, &ImageView::MouseMove);
    QSignalSpy click(e.view, &ImageView::Click);

    // Shift is held during a press and release at (10,20).
    QTest::mousePress(e.view, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseRelease(e.view, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    ASSERT_EQ(down.count(), 1);
    // Worked: the MouseDown arguments are index 3, button 1 for left and shift 1. They are
    // followed by 10 and 20 pixels, each times the screen's twips per pixel in that direction.
    const QList<QVariant> args = down.takeFirst();
    EXPECT_EQ(args.at(0).toInt(), 3);
    EXPECT_EQ(args.at(1).toInt(), 1);   // left
    EXPECT_EQ(args.at(2).toInt(), 1);   // shift
    EXPECT_DOUBLE_EQ(args.at(3).toDouble(), 10 * screen::twipsPerPixelX());
    EXPECT_DOUBLE_EQ(args.at(4).toDouble(), 20 * screen::twipsPerPixelY());
    ASSERT_EQ(up.count(), 1);
    EXPECT_DOUBLE_EQ(up.at(0).at(3).toDouble(), 10 * screen::twipsPerPixelX());
    // A press and release at the same point make one Click, which carries the index.
    EXPECT_EQ(click.count(), 1);
    EXPECT_EQ(click.at(0).at(0).toInt(), 3);
    // PointerX and PointerY keep the last position in pixels, not twips.
    EXPECT_EQ(e.view->PointerX(), 10);
    EXPECT_EQ(e.view->PointerY(), 20);

    // A drag is no click; moves report the buttons held.
    QTest::mousePress(e.view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A move with the left button held and Ctrl pressed. Releasing elsewhere makes this a drag, so
    // it produces no second Click.
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 70), e.view->mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(e.view, &drag);
    QTest::mouseRelease(e.view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
    EXPECT_EQ(click.count(), 1);
    ASSERT_GE(move.count(), 1);
    const QList<QVariant> moved = move.last();
    // Moves report the held buttons (1, left) and shift code 2 for Ctrl.
    EXPECT_EQ(moved.at(1).toInt(), 1);
    EXPECT_EQ(moved.at(2).toInt(), 2);   // ctrl
    EXPECT_EQ(e.view->PointerX(), 60);
    EXPECT_EQ(e.view->PointerY(), 70);

    // Right button: events, but no click.
    QTest::mouseClick(e.view, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // The right button reports button 2 in MouseDown but adds no Click.
    EXPECT_EQ(down.last().at(1).toInt(), 2);
    EXPECT_EQ(click.count(), 1);
}

TEST(ImageViewEvents, DoubleClick)
{
    EventView e;
    QSignalSpy click(e.view, &ImageView::Click);
    QSignalSpy dbl(e.view, &ImageView::DblClick);
    // QTest::mouseDClick sends a press and release before the double click, so at most the one
    // Click from that first pair is allowed.
    QTest::mouseDClick(e.view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_LE(click.count(), 1);   // the first press and release only
}

TEST(ImageViewEvents, KeysArriveAsVirtualKeyCodes)
{
    EventView e;
    QSignalSpy key(e.view, &ImageView::KeyDown);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;
        int shift;
    };
    // Shift codes are 1 for Shift, 2 for Ctrl and 4 for Alt. Pressing Shift itself reports code 16
    // with Shift already held.
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, 46, 0},
        {Qt::Key_Escape, Qt::NoModifier, 27, 0},
        {Qt::Key_Shift, Qt::NoModifier, 16, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 34, 0},
        {Qt::Key_Left, Qt::AltModifier, 37, 4},
        {Qt::Key_C, Qt::ControlModifier, 67, 2},
        {Qt::Key_7, Qt::NoModifier, 55, 0},
        {Qt::Key_F1, Qt::NoModifier, 112, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The spy is cleared each time, so last() is this key's report.
        key.clear();
        QTest::keyPress(e.view, c.key, c.modifiers);
        // A modifier arrives as its own key first; the key itself comes last.
        ASSERT_GE(key.count(), 1);
        EXPECT_EQ(key.last().at(1).toInt(), c.code);
        EXPECT_EQ(key.last().at(2).toInt(), c.shift);
    }
}

TEST(ImageViewEvents, TheScrollKeysScrollThePageAsAnyScrollAreaDoes)
{
    EventView e;
    // A 2000x3000 page at 1.0 in a 200x200 view can scroll both ways.
    e.view->CreateBlankImage(2000, 3000, 24, 0xffffff);
    e.view->ZoomToFactor(1.0);
    // Arrow keys move by these steps: 20 across and 30 down.
    e.view->setScrollStepX(20);
    e.view->setScrollStepY(30);
    QSignalSpy scrolled(e.view, &ImageView::Scroll);
    QSignalSpy key(e.view, &ImageView::KeyDown);
    // A position far past the end is clamped, so this reads back the bottom-most scroll position.
    e.view->setScrollY(1 << 20);
    const int bottom = e.view->ScrollY();
    const int page = 3000 - bottom;   // the shown height, which Page Down moves
    ASSERT_GT(page, 100);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint before;
        QPoint after;
    };
    // Worked: Down from 0 gives 30 and Up from 100 gives 70. Page Up from page + 5 gives 5. End
    // keeps X and goes to the bottom, and Home keeps X and goes to 0. Up at the top and the keys
    // with Ctrl or Alt leave the position as it was.
    const Case cases[] = {
        {Qt::Key_Down, Qt::NoModifier, {0, 0}, {0, 30}},
        {Qt::Key_Up, Qt::NoModifier, {0, 100}, {0, 70}},
        {Qt::Key_Right, Qt::NoModifier, {0, 0}, {20, 0}},
        {Qt::Key_Left, Qt::NoModifier, {50, 0}, {30, 0}},
        {Qt::Key_PageDown, Qt::NoModifier, {0, 0}, {0, page}},
        {Qt::Key_PageUp, Qt::NoModifier, {0, page + 5}, {0, 5}},
        {Qt::Key_End, Qt::NoModifier, {40, 0}, {40, bottom}},
        {Qt::Key_Home, Qt::NoModifier, {40, 900}, {40, 0}},
        {Qt::Key_Up, Qt::NoModifier, {0, 0}, {0, 0}},            // at the top already
        {Qt::Key_Down, Qt::ControlModifier, {0, 0}, {0, 0}},     // left to the menus
        {Qt::Key_PageDown, Qt::AltModifier, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QTest::toString(c.key));
        e.view->setScrollX(c.before.x());
        e.view->setScrollY(c.before.y());
        scrolled.clear();
        key.clear();
        QTest::keyClick(e.view, c.key, c.modifiers);
        EXPECT_EQ(QPoint(e.view->ScrollX(), e.view->ScrollY()), c.after);
        // Scroll is emitted once when a key moves the position, and not at all when it does not.
        EXPECT_EQ(scrolled.count(), c.after == c.before ? 0 : 1);
        EXPECT_FALSE(key.isEmpty()) << "the key is still reported";
    }
}

TEST(ImageViewEvents, AKeyTheOverlayTakesDoesNotScroll)
{
    // An overlay that takes every key. It is declared before EventView, so it outlives the view
    // that points to it.
    struct TakingOverlay : RecordingOverlay {
        bool overlayKeyPress(QKeyEvent *) override { return true; }
    } overlay;
    EventView e;
    e.view->CreateBlankImage(2000, 3000, 24, 0xffffff);
    e.view->setOverlay(&overlay);
    // The taken Down key must not scroll.
    QTest::keyClick(e.view, Qt::Key_Down);
    EXPECT_EQ(e.view->ScrollY(), 0);
    // The overlay is detached before the test ends.
    e.view->setOverlay(nullptr);
}

TEST(ImageViewEvents, OverlayIsOfferedTheMouseInImagePixelsFirst)
{
    EventView e;
    RecordingOverlay overlay;
    e.view->setOverlay(&overlay);
    // Worked: at zoom 2 and scrolled to (100,40), widget point (20,10) is image point ((100+20)/2,
    // (40+10)/2) = (60,25).
    e.view->ZoomToFactor(2.0);
    e.view->setScrollX(100);
    e.view->setScrollY(40);
    QSignalSpy down(e.view, &ImageView::MouseDown);
    // Presses are taken from here on, yet MouseDown is still expected below.
    overlay.consume = true;
    QTest::mousePress(e.view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_EQ(overlay.presses.size(), 1);
    EXPECT_DOUBLE_EQ(overlay.presses[0].x(), (100 + 20) / 2.0);
    EXPECT_DOUBLE_EQ(overlay.presses[0].y(), (40 + 10) / 2.0);
    EXPECT_EQ(down.count(), 1);   // the view still raises its own event
    QTest::mouseRelease(e.view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    // grab paints the view, and that paint must call the overlay's paintOverlay.
    e.view->grab();
    EXPECT_GT(overlay.paints, 0);
    e.view->setOverlay(nullptr);
}

TEST(ImageViewEvents, LosingFocusIsReported)
{
    EventView e;
    QSignalSpy lost(e.view, &ImageView::LostFocus);
    struct Case {
        Qt::FocusReason reason;
        int reported;
    };
    // Losing focus to a mouse click or a Tab is reported once; losing it to another window or to a
    // popup is not.
    const Case cases[] = {
        {Qt::MouseFocusReason, 1},
        {Qt::TabFocusReason, 1},
        {Qt::ActiveWindowFocusReason, 0},   // another program took the focus
        {Qt::PopupFocusReason, 0},          // a menu opened
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.reason));
        lost.clear();
        // Sent directly, so each reason can be tried without moving real focus.
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(e.view, &out);
        EXPECT_EQ(lost.count(), c.reported);
    }
}

TEST(ImageViewEvents, DropNamesTheDraggedControl)
{
    EventView e;
    // A sibling in the same window, carrying the name the first drop names.
    auto *divider = new QWidget(&e.window);
    divider->setObjectName(QStringLiteral("imgDivider"));
    QSignalSpy dropped(e.view, &ImageView::DragDrop);

    for (const QString &name : {QStringLiteral("imgDivider"), QStringLiteral("nothingOfThatName")}) {
        SCOPED_TRACE(name.toStdString());
        QMimeData mime;
        // The dragged control is named in the mime data by its object name, as UTF-8.
        mime.setData(QStringLiteral("application/x-sorvane-control"), name.toUtf8());
        QDragEnterEvent enter(QPoint(50, 60), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.view, &enter);
        // Enter is accepted for this mime type whether or not a widget of that name exists.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(50, 60), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.view, &drop);
    }
    // Worked: the first drop resolves to the divider and reports x as 50 pixels times the twips
    // per pixel. The second drop names no widget and reports a null object.
    ASSERT_EQ(dropped.count(), 2);
    EXPECT_EQ(dropped.at(0).at(1).value<QObject *>(), divider);
    EXPECT_DOUBLE_EQ(dropped.at(0).at(2).toDouble(), 50 * screen::twipsPerPixelX());
    EXPECT_EQ(dropped.at(1).at(1).value<QObject *>(), nullptr);

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Plain text does not carry that mime type, so entering with it is refused.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(e.view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}
