/*
 * Checks that every window and dialog of the program fits the screen it is shown on. Two table
 * tests drive windowfit::fittedSize and windowfit::fittedPosition with fixed rooms and frames. The
 * fixture opens a two-page fax TIFF in a main window and makes an album model, so that dialogs
 * needing the page view, scanner, annotation or archive parts can be built. showOn places a small
 * owner window on a chosen test screen and shows the window a case's factory makes over it. The
 * tests then compare that window's frame with the screen's available room, and its size with the
 * size it took on the large screen.
 */
#include "archive/frmArchBatch.h"
#include "archive/frmArchIndex.h"
#include "archive/frmArchRetOpt.h"
#include "archive/frmArchRetrieve.h"
#include "archive/frmArchVerify.h"
#include "archive/frmLogin.h"
#include "archive/frmPassword.h"
#include "archive/frmSelDir.h"
#include "archive/frmTCPIP.h"
#include "collections/AlbumListModel.h"
#include "collections/frmAlbum.h"
#include "collections/frmAlbumSrch.h"
#include "collections/frmBrowseDir.h"
#include "collections/frmSearch.h"
#include "common/modVars.h"
#include "dialogs/frmExtAssoc.h"
#include "dialogs/frmImgNew.h"
#include "dialogs/frmImgProp.h"
#include "dialogs/frmImgSvSettings.h"
#include "dialogs/frmScanOpts.h"
#include "dialogs/frmSelImage.h"
#include "document/frmAbout.h"
#include "document/frmImgClnt.h"
#include "document/magnifier/frmMagWindow.h"
#include "platform/WindowFit.h"
#include "platform/scan/ScanControl.h"
#include "platform/scan/ScanSettingsDialog.h"
#include "platform/scan/SourceChooserDialog.h"
#include "platform/view/ImageView.h"
#include "tools/frmAnnoPalette.h"
#include "tools/frmILevel.h"
#include "tools/frmImgColDep.h"
#include "tools/frmImgColRep.h"
#include "tools/frmImgColSep.h"
#include "tools/frmImgProc.h"
#include "tools/frmImgSize.h"
#include "support/DocumentFixtures.h"
#include "support/FakeArchiveHost.h"
#include "support/TestPaths.h"
#include "support/TestScreens.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(WindowFitArithmetic, ADesignedSizeIsKeptWhereItFitsAndCutToTheRoomWhereNot)
{
    // The frame adds 8 to the width (4 + 4) and 28 to the height (24 + 4), so on this 1024 x 768
    // room a client area can be at most 1016 x 740.
    const QRect laptop(0, 0, 1024, 768);
    const QMargins frame(4, 24, 4, 4);
    struct Case { QSize designed; QRect available; QSize fitted; };
    // On the 1280 x 1024 room the same frame leaves 1280 - 8 = 1272 by 1024 - 28 = 996, so 1466 x
    // 1494 is cut on both sides; the 640 x 482 room of the second screen holds 300 + 8 by 200 + 28
    // with space to spare.
    const Case cases[] = {
        {{733, 747}, laptop, {733, 740}},       // the main window: only its height gives way
        {{1068, 710}, laptop, {1016, 710}},     // Manage Albums: only its width
        {{1016, 740}, laptop, {1016, 740}},     // exactly the room
        {{1466, 1494}, {0, 0, 1280, 1024}, {1272, 996}},
        {{300, 200}, {1024, 30, 640, 482}, {300, 200}},   // a second screen, below a panel
    };
    for (const Case &c : cases)
        EXPECT_EQ(windowfit::fittedSize(c.designed, c.available, frame), c.fitted) << c.designed.width();
}

TEST(WindowFitArithmetic, AWindowIsMovedOnlyAsFarAsItsFrameMustToLieInside)
{
    // The room starts 30 pixels down, below a panel, and ends at 30 + 738 = 768.
    const QRect available(0, 30, 1024, 738);
    struct Case { QRect outer; QPoint at; };
    // For 700,500 at 400 x 300 the right edge 1100 passes 1024, so x becomes 1024 - 400 = 624; the
    // bottom 800 passes 768, so y becomes 768 - 300 = 468. A frame wider than the room keeps its
    // left edge at the room's left, and -50 is pulled to 0 while y 40, already inside, stays.
    const Case cases[] = {
        {{100, 100, 500, 400}, {100, 100}},      // inside: stays
        {{0, 0, 1068, 710}, {0, 30}},            // above the panel, too wide: top left wins
        {{700, 500, 400, 300}, {624, 468}},      // over the right and bottom edges
        {{-50, 40, 200, 100}, {0, 40}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(windowfit::fittedPosition(c.outer, available), c.at) << c.outer.x() << "," << c.outer.y();
}

using Factory = std::function<QWidget *(QWidget *owner)>;

// A name for traces and a factory that builds the window for a given owner; showOn wraps the
// result in a unique_ptr, so the caller ends up holding it.
struct WindowCase {
    const char *name;
    Factory make;
};

// Every window and dialog of the program, owned by owner, and the main window, whose
// parts several of them need.
class WindowsFitTheScreen : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before it runs, so every test can count on a main window
    // holding both pages.
    void SetUp() override
    {
        resetSharedState();
        main = std::make_unique<frmImgClnt>();
        const QString path = scratchPath(QStringLiteral("page.tif"));
        writeFaxTiff(path, 2, 400, 520);
        main->fnOpenImgFile(path);
        ASSERT_EQ(main->pageCount(), 2);
        album = std::make_unique<AlbumListModel>();
    }

    // Closes every top-level window still shown except the main window, which the fixture's
    // unique_ptr destroys along with the fixture.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != main.get() && w->isVisible())
                w->close();
        }
    }

    // The lambdas capture view and this by reference, so they may only be called while the fixture
    // and its main window live. The main window ignores its owner and is built without a parent,
    // which is why showOn places it by itself.
    std::vector<WindowCase> everyWindow()
    {
        ImageView &view = *main->ixMain();
        return {
            {"main window", [](QWidget *) { return new frmImgClnt; }},
            {"Manage Albums", [](QWidget *o) { return new frmAlbum(o); }},
            {"album search", [this](QWidget *o) { return new frmAlbumSrch(*album, o); }},
            {"Browse", [](QWidget *o) { return new frmBrowseDir(o); }},
            {"Search", [](QWidget *o) { return new frmSearch(o); }},
            {"About", [](QWidget *o) { return new frmAbout(o); }},
            {"magnifier", [](QWidget *o) {
                 // Put beside the pointer, which may be at the screen's far corner.
                 auto *magnifier = new frmMagWindow(o);
                 // Puts the top-left corner 40 pixels in from the bottom-right corner of the
                 // owner's available room, so nearly all of the magnifier starts beyond the edges;
                 // the containment check then shows that it was brought back inside.
                 magnifier->move(o->screen()->availableGeometry().bottomRight() - QPoint(40, 40));
                 return magnifier;
             }},
            {"file associations", [](QWidget *o) { return new frmExtAssoc(o); }},
            {"New Image", [](QWidget *o) { return new frmImgNew(o); }},
            {"Properties", [](QWidget *o) { return new frmImgProp(PropertiesSubject{modVars.CurFileName, 15, 0, {}, {}}, o); }},
            {"Save As", [](QWidget *o) { return new frmImgSvSettings(SaveAsDocument{2, QDir::tempPath()}, o); }},
            {"Scanner Options", [this](QWidget *o) { return new frmScanOpts(*main->twnMain(), o); }},
            {"page import", [](QWidget *o) { return new frmSelImage(modVars.CurFileName, o); }},
            {"scan settings", [](QWidget *o) { return new scan::ScanSettingsDialog(scan::DeviceProfile{}, scan::ScanSettings{}, o); }},
            {"Select Scanner", [](QWidget *o) { return new scan::SourceChooserDialog(o); }},
            {"annotation palette", [this](QWidget *o) {
                 auto *palette = new frmAnnoPalette(*main->nxMain(), o);
                 palette->placeOver(o);
                 return palette;
             }},
            {"intensity levels", [&view](QWidget *o) { return new frmILevel(view, o); }},
            {"colour depth", [&view](QWidget *o) { return new frmImgColDep(view, o); }},
            {"colour replacement", [&view](QWidget *o) { return new frmImgColRep(view, o); }},
            {"colour separation", [&view](QWidget *o) { return new frmImgColSep(view, o); }},
            {"effects", [&view](QWidget *o) { return new frmImgProc(view, QStringLiteral("BLUR"), o); }},
            {"crop", [&view](QWidget *o) { return new frmImgSize(view, QStringLiteral("CROP"), {}, o); }},
            {"resize", [&view](QWidget *o) { return new frmImgSize(view, QStringLiteral("RESIZE"), {}, o); }},
            {"login", [this](QWidget *o) { return new frmLogin(host, o); }},
            {"password", [this](QWidget *o) {
                 // frmPassword is built on a frmLogin, which is owned by o and deleted later when
                 // the password window is destroyed. That way the single window the case returns
                 // leaves no login behind it.
                 auto *login = new frmLogin(host, o);
                 auto *password = new frmPassword(*login, o);
                 QObject::connect(password, &QObject::destroyed, login, &QObject::deleteLater);
                 return password;
             }},
            {"index", [this](QWidget *o) { return new frmArchIndex(host, o); }},
            {"retrieve", [this](QWidget *o) { return new frmArchRetrieve(host, o); }},
            {"retrieve options", [](QWidget *o) { return new frmArchRetOpt(o); }},
            {"batch", [](QWidget *o) { return new frmArchBatch(o); }},
            {"batch verifier", [](QWidget *o) { return new frmArchVerify(o); }},
            {"archive directories", [](QWidget *o) { return new frmSelDir(o); }},
            {"socket window", [this](QWidget *o) { return new frmTCPIP(host, o); }},
        };
    }

    // Shows a window of c on the screen, owned by a window there (the main window has
    // no owner and is placed on it), and returns it shown.
    std::unique_ptr<QWidget> showOn(QScreen *screen, const WindowCase &c, std::unique_ptr<QWidget> &owner)
    {
        // Assigning owner deletes the previous owner, and Qt deletes its children with it, so the
        // window from the previous call must already have been destroyed by then. Each test here
        // lets the returned window go out of scope before it calls showOn again.
        owner = std::make_unique<QWidget>();
        owner->setScreen(screen);
        // The owner sits 20,40 inside the available room at 200 x 150, and it is shown and its
        // events are handled before the window is made, so the window is opened over a window
        // already on that screen.
        owner->setGeometry(QRect(screen->availableGeometry().topLeft() + QPoint(20, 40), QSize(200, 150)));
        owner->show();
        QApplication::processEvents();
        std::unique_ptr<QWidget> window(c.make(owner.get()));
        // Only a window without a parent, here the main window, is put on the screen directly,
        // 10,10 inside its room; the others are placed relative to their owner.
        if (!window->parentWidget()) {
            window->setScreen(screen);
            window->move(screen->availableGeometry().topLeft() + QPoint(10, 10));
        }
        window->show();
        // The events are handled in two passes, so that events posted while the first pass ran are
        // also handled before the caller reads the size and frame.
        QApplication::processEvents();
        QApplication::processEvents();
        return window;
    }

    // Declared first, so it is constructed before SetUp makes any window and destroyed after main,
    // album and host.
    windowfit::EveryWindowFitsItsScreen fitting;
    // Shared by the login, index, retrieve, password and socket-window cases, which keep a
    // reference to it.
    FakeArchiveHost host;
    std::unique_ptr<frmImgClnt> main;
    std::unique_ptr<AlbumListModel> album;
};

} // namespace

TEST_F(WindowsFitTheScreen, EveryWindowKeepsItsDesignedSizeWhereItFitsAndLiesWithinTheScreen)
{
    QScreen *large = testscreens::screen(testscreens::kLarge);
    ASSERT_TRUE(large);
    for (const WindowCase &c : everyWindow()) {
        std::unique_ptr<QWidget> owner;
        // The size on the large screen counts as the designed size. The returned window is
        // destroyed at the end of this statement, before the next showOn replaces owner.
        const QSize designed = showOn(large, c, owner)->size();
        for (const char *name : {testscreens::kDefault, testscreens::kLaptop, testscreens::kScaled, testscreens::kScaledFullHd}) {
            SCOPED_TRACE(std::string(c.name) + " on " + name);
            QScreen *screen = testscreens::screen(name);
            ASSERT_TRUE(screen);
            const std::unique_ptr<QWidget> window = showOn(screen, c, owner);
            const QRect available = screen->availableGeometry();
            const QRect outer = window->frameGeometry();
            EXPECT_TRUE(available.contains(outer))
                << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
            // The frame is the difference between the outer size and the client size. With a frame
            // of 8 x 28 on a 1024 x 768 room, a 733 x 747 window must keep its width (741 <=
            // 1024), while its height (775 > 768) is left unchecked.
            const QSize frame = outer.size() - window->size();
            if (designed.width() + frame.width() <= available.width()) {
                EXPECT_EQ(window->width(), designed.width());
            }
            if (designed.height() + frame.height() <= available.height()) {
                EXPECT_EQ(window->height(), designed.height());
            }
        }
    }
}

TEST_F(WindowsFitTheScreen, ManageAlbumsScrollsWhereItsContentCannotShrink)
{
    // 1068 x 710 placed by hand: at a scale factor of 2 it gets 640 x 512 pixels.
    std::unique_ptr<QWidget> owner;
    const WindowCase albums{"Manage Albums", [](QWidget *o) { return new frmAlbum(o); }};
    const std::unique_ptr<QWidget> window = showOn(testscreens::screen(testscreens::kScaled), albums, owner);
    // The window scroll area is looked up by object name; the test fails at once if the window was
    // not put into one.
    auto *area = window->findChild<QScrollArea *>(QStringLiteral("windowScrollArea"));
    ASSERT_TRUE(area);
    auto *close = window->findChild<QPushButton *>(QStringLiteral("cmdClose"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(area->isAncestorOf(close));
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    // Scrolls Close into view first; the rectangle checked is Close's position mapped into the
    // viewport's coordinates.
    area->ensureWidgetVisible(close);
    const QRect shown(close->mapTo(area->viewport(), QPoint(0, 0)), close->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "Close can be scrolled to";
    EXPECT_TRUE(close->isVisible());
}

TEST_F(WindowsFitTheScreen, TheMainWindowGivesUpHeightAndKeepsItsStatusBarOnTheScreen)
{
    // 733 x 747 as designed: taller than a 1024 x 768 screen less the title bar, and twice
    // that at a scale factor of 2.
    const WindowCase mainWindow{"main window", [](QWidget *) { return new frmImgClnt; }};
    for (const char *name : {testscreens::kLaptop, testscreens::kScaled}) {
        SCOPED_TRACE(name);
        QScreen *screen = testscreens::screen(name);
        std::unique_ptr<QWidget> owner;
        const std::unique_ptr<QWidget> window = showOn(screen, mainWindow, owner);
        auto *w = static_cast<frmImgClnt *>(window.get());
        // The whole outer frame, title bar included, must fit the room's height, and the status
        // bar at the bottom must still lie on the screen afterwards.
        EXPECT_LE(w->frameGeometry().height(), screen->availableGeometry().height());
        EXPECT_FALSE(w->findChild<QScrollArea *>(QStringLiteral("windowScrollArea"))) << "its page view shrinks";
        QWidget *status = w->statusBar();
        const QRect shown(status->mapToGlobal(QPoint(0, 0)), status->size());
        EXPECT_TRUE(screen->availableGeometry().contains(shown));
    }
}

// On a 1024 x 768 screen and on a 1920 x 1080 one at a scale factor of 2, Manage Albums and
// Replace Colours show every control, their buttons among them, within the window and the
// screen: nothing is put out of view for the user to scroll to.
TEST_F(WindowsFitTheScreen, ManageAlbumsAndReplaceColoursShowEveryControlWithoutScrolling)
{
    // A window paired with the object names of the controls that must each lie fully inside it.
    struct Case {
        WindowCase window;
        std::vector<const char *> controls;
    };
    const Case cases[] = {
        {{"Manage Albums", [](QWidget *o) { return new frmAlbum(o); }},
         {"tlbRec", "lsvAlbum", "ixPre", "tlbMulti", "lblBPP", "chkSort", "chkLoop", "chkPath", "chkLimitZoom", "optManual",
          "optAuto", "lblInt", "txtInt", "tlbSS", "cmdClose"}},
        {{"Replace Colours", [this](QWidget *o) { return new frmImgColRep(*main->ixMain(), o); }},
         {"ixBefore", "ixAfter", "fraFrom", "fraTo", "fraWith", "sldWithR", "sldWithG", "sldWithB", "shpWith", "cmdPreview",
          "cmdApply", "cmdCancel"}},
    };
    for (const char *name : {testscreens::kLaptop, testscreens::kScaledFullHd}) {
        QScreen *screen = testscreens::screen(name);
        ASSERT_TRUE(screen);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.window.name) + " on " + name);
            std::unique_ptr<QWidget> owner;
            const std::unique_ptr<QWidget> window = showOn(screen, c.window, owner);
            // These windows must fit by their layout alone; having a window scroll area at all
            // counts as failing.
            EXPECT_FALSE(window->findChild<QScrollArea *>(QStringLiteral("windowScrollArea"))) << "the window scrolls";
            EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry()));
            for (const char *control : c.controls) {
                auto *part = window->findChild<QWidget *>(QString::fromLatin1(control));
                ASSERT_TRUE(part) << control;
                // The control's rectangle in window coordinates; isVisibleTo judges visibility
                // relative to the window, so hidden controls fail even when their rectangle lies
                // inside it.
                const QRect at(part->mapTo(window.get(), QPoint(0, 0)), part->size());
                EXPECT_TRUE(part->isVisibleTo(window.get()) && window->rect().contains(at))
                    << control << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in "
                    << window->width() << "x" << window->height();
            }
        }
    }
}
