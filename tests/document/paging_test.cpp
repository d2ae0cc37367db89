// Paging through a long document: each page shown is read from its file once, for the view
// and the strip alike.
#include "common/modVars.h"
#include "document/PageListModel.h"
#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "document/model/Document.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "platform/view/ThumbnailRenderer.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Paging : public ::testing::Test {
protected:
    void SetUp() override { window = shownMainWindow(); }

    PageListModel &strip() const { return window->thumbnailStrip()->model(); }

    bool stripSettled() const
    {
        return spinUntil([&] { return strip().outstanding() == 0 && ThumbnailRenderer::instance().outstanding() == 0; }, 20000);
    }

    // A fax of this many pages opened, its strip's first pictures made.
    bool openFaxAndLetTheStripSettle(int pages)
    {
        const QString path = scratchPath(QStringLiteral("fax%1.tif").arg(pages));
        writeFaxTiff(path, pages);
        window->fnOpenImgFile(path);
        return stripSettled();
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(Paging, EachPageShownIsDecodedOnceForTheViewAndTheStrip)
{
    const QString path = scratchPath(QStringLiteral("fax24.tif"));
    writeFaxTiff(path, 24);
    window->fnOpenImgFile(path);
    ASSERT_EQ(window->pageCount(), 24);
    ASSERT_TRUE(stripSettled());

    const quint64 before = imaging::pagesDecoded();
    for (int page = 1; page < 24; ++page) {
        window->mnuViewNext_Click();
        QApplication::processEvents();
        ASSERT_TRUE(stripSettled());
        ASSERT_EQ(modVars.CurPage, page);
        // The page shown is in the strip too, with its own picture.
        const QImage picture = strip().data(strip().index(page), Qt::DecorationRole).value<QImage>();
        ASSERT_FALSE(picture.isNull()) << "page " << page + 1;
        // Each page carries a mark 10 pixels longer than the page before's (up to 200).
        EXPECT_NEAR(faxPageMark(picture.scaled(200, 260)), std::min(page + 1, 20) * 10, 4) << "page " << page + 1;
    }
    EXPECT_EQ(imaging::pagesDecoded() - before, 23u) << "a page shown was read again for the strip";
}

// The page below the current one may peek in at the strip's bottom edge. It is not read
// for the strip while the user pages on, and gets its picture from one read when the
// paging stops.
TEST_F(Paging, APagePeekingInAtTheEdgeIsReadOnceForItsPicture)
{
    ASSERT_TRUE(openFaxAndLetTheStripSettle(24));
    const ThumbnailStrip *canvas = window->thumbnailStrip();
    auto nextPagePeeksIn = [&] {
        const QRect thumb = canvas->thumbRect(modVars.CurPage + 1);
        const QRect shownPart = thumb.intersected(canvas->visibleRegion().boundingRect());
        return !shownPart.isEmpty() && shownPart.height() * 4 < thumb.height();
    };
    const quint64 before = imaging::pagesDecoded();
    quint64 shown = 0;
    while (modVars.CurPage < 22 && !nextPagePeeksIn()) {
        window->mnuViewNext_Click();
        QApplication::processEvents();
        ASSERT_TRUE(stripSettled());
        ++shown;
    }
    ASSERT_TRUE(nextPagePeeksIn()) << "no page peeked in below the current one";
    const int peeking = modVars.CurPage + 1;
    EXPECT_TRUE(spinUntil([&] {
        return !strip().data(strip().index(peeking), PageListModel::ReadyRenditionRole).value<QImage>().isNull();
    }, 10000));
    spinUntil([] { return false; }, 1500);   // long enough for a late read to show up
    EXPECT_EQ(imaging::pagesDecoded() - before, shown + 1) << "the page peeking in was read more than once";
}

// A long document paged through keeps pictures for the pages used last, not for every page
// it ever showed; a page whose picture went is given a new one when it is shown again.
TEST(PagePictures, TheStripKeepsPicturesOfThePagesUsedLastOnly)
{
    const int pages = PageListModel::kKeptRenditions + 24;
    const QString path = scratchPath(QStringLiteral("long.tif"));
    writeFaxTiff(path, pages, 24, 30);
    Document document;
    document.loadStoredPages(path, QList<QByteArray>(pages));
    ASSERT_EQ(document.pageCount(), pages);
    PageListModel model(document);
    auto picture = [&](int row, int role) { return model.index(row).data(role).value<QImage>(); };
    for (int row = 0; row < pages; ++row) {
        picture(row, Qt::DecorationRole);
        ASSERT_TRUE(spinUntil([&] { return !picture(row, PageListModel::ReadyRenditionRole).isNull(); }, 10000)) << row;
    }
    EXPECT_EQ(model.renditionsHeld(), PageListModel::kKeptRenditions);
    EXPECT_TRUE(picture(0, PageListModel::ReadyRenditionRole).isNull()) << "the first page's picture is still held";
    EXPECT_FALSE(picture(pages - PageListModel::kKeptRenditions, PageListModel::ReadyRenditionRole).isNull());

    // A strip that shows more cells at once keeps twice as many.
    model.noteCellsShown(PageListModel::kKeptRenditions);
    picture(0, Qt::DecorationRole);
    ASSERT_TRUE(spinUntil([&] { return !picture(0, PageListModel::ReadyRenditionRole).isNull(); }, 10000));
    EXPECT_EQ(model.renditionsHeld(), PageListModel::kKeptRenditions + 1);
    EXPECT_EQ(faxPageMark(picture(0, PageListModel::ReadyRenditionRole).scaled(24, 30)), 10);
}

// Pages shown faster than their pictures are made are not all held whole meanwhile: the
// newest are reduced first, and past a bound the oldest are let go (a later paint asks for
// their pictures again).
TEST(PagePictures, PagesShownFasterThanTheirPicturesAreMadeAreNotAllHeldWhole)
{
    Document document;
    QImage photo(2048, 2048, QImage::Format_RGB32);   // 16 MiB
    photo.fill(qRgb(40, 90, 160));
    const int pages = 20;
    for (int row = 0; row < pages; ++row)
        document.insertPage(row, rasterFromImage(photo));
    PageListModel model(document);
    for (int row = 0; row < pages; ++row)
        model.renditionFrom(row, document.page(row).raster);
    EXPECT_LE(model.outstanding(), 6) << "every page shown is held whole until its picture is made";
    ASSERT_TRUE(spinUntil([&] { return model.outstanding() == 0; }, 20000));
    EXPECT_FALSE(model.index(pages - 1).data(PageListModel::ReadyRenditionRole).value<QImage>().isNull())
        << "the page shown last has its picture";
    model.index(0).data(Qt::DecorationRole);
    EXPECT_TRUE(spinUntil([&] { return !model.index(0).data(PageListModel::ReadyRenditionRole).value<QImage>().isNull(); }, 20000))
        << "a page let go gets its picture when it is painted";
}

namespace {

// A click on the toolbar button of the action, queued as input is while the window is busy.
void queueClick(frmImgClnt &window, const char *key)
{
    QAction *action = window.toolButton(QString::fromLatin1(key));
    QWidget *button = nullptr;
    for (QToolBar *bar : window.findChildren<QToolBar *>()) {
        if (QWidget *w = bar->widgetForAction(action))
            button = w;
    }
    ASSERT_TRUE(button) << key;
    const QPointF at = QRectF(button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
    }
}

} // namespace

// Next pressed again and again faster than pages are shown (the presses wait in the queue
// while the window is busy): the page they come to is shown, and the pages passed over are
// read neither for the view nor for the strip, whose pictures wait for it to rest and are
// then made for the pages in sight only.
TEST_F(Paging, PressesQueuedTogetherShowThePageTheyComeToAndReadNoPagePassedOver)
{
    ASSERT_TRUE(openFaxAndLetTheStripSettle(40));
    const ThumbnailStrip *canvas = window->thumbnailStrip();

    const quint64 before = imaging::pagesDecoded();
    for (int press = 0; press < 30; ++press)
        queueClick(*window, "next");
    auto pagesInSight = [&] {
        QList<int> pages;
        for (int page = 0; page < 40; ++page) {
            if (canvas->thumbRect(page).intersects(canvas->visibleRegion().boundingRect()))
                pages << page;
        }
        return pages;
    };
    auto everyPictureInSight = [&] {
        for (const int page : pagesInSight()) {
            if (strip().data(strip().index(page), PageListModel::ReadyRenditionRole).value<QImage>().isNull())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(spinUntil([&] { return modVars.CurPage == 30 && everyPictureInSight(); }, 20000));
    spinUntil([] { return false; }, 500);   // long enough for a late read to show up

    EXPECT_EQ(modVars.CurPage, 30);
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 200) << "page 31 is shown";
    EXPECT_TRUE(window->isPageMarked(30));
    ASSERT_FALSE(pagesInSight().isEmpty());
    // The page shown, the one after it read ahead, and the pictures of the pages in sight.
    EXPECT_LE(imaging::pagesDecoded() - before, quint64(pagesInSight().size() + 2));
}

// A command pressed behind queued presses of Next acts on the page they came to, as it
// would had each press been shown at once.
TEST_F(Paging, ACommandPressedBehindQueuedPressesActsOnThePageTheyCameTo)
{
    ASSERT_TRUE(openFaxAndLetTheStripSettle(10));
    for (int press = 0; press < 3; ++press)
        queueClick(*window, "next");
    queueClick(*window, "rotateright");
    ASSERT_TRUE(spinUntil([&] { return modVars.PageModified; }, 10000));
    EXPECT_EQ(modVars.CurPage, 3);
    EXPECT_EQ(window->ixMain()->ImageWidth(), 260) << "page 4 turned on its side";
    EXPECT_EQ(window->document().pageImage(0)->image.width(), 200) << "page 1 untouched";
}

// The strip dragged along past many pages, drawn at every step of the way: only the pages it
// comes to rest on are read for their pictures.
TEST_F(Paging, TheStripScrolledPastPagesReadsOnlyThePagesItRestsOn)
{
    ASSERT_TRUE(openFaxAndLetTheStripSettle(60));
    const ThumbnailStrip *canvas = window->thumbnailStrip();
    QScrollBar *bar = window->vsTmb();
    ASSERT_GT(bar->maximum(), 20);

    const quint64 before = imaging::pagesDecoded();
    for (int value = 1; value <= bar->maximum(); ++value) {
        bar->setValue(value);
        QApplication::processEvents();   // drawn at each step, as a drag is
    }
    auto inSight = [&] {
        QList<int> pages;
        for (int page = 0; page < 60; ++page) {
            if (canvas->thumbRect(page).intersects(canvas->visibleRegion().boundingRect()))
                pages << page;
        }
        return pages;
    };
    EXPECT_TRUE(spinUntil([&] {
        for (const int page : inSight()) {
            if (strip().data(strip().index(page), PageListModel::ReadyRenditionRole).value<QImage>().isNull())
                return false;
        }
        return true;
    }, 20000));
    spinUntil([] { return false; }, 500);   // long enough for a late read to show up
    EXPECT_LE(imaging::pagesDecoded() - before, quint64(inSight().size()));
}
