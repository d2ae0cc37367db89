/*
 * Drives the Tools and Help menu commands of the document window and checks the shown page
 * afterwards. SetUp resets shared state, builds and shows a fresh window and opens a two-page fax
 * document of 200 by 100 in it, so every test starts on the first page of that file. Turns are
 * checked by where the dark mark of the top-left corner lands, and the help test hands file links
 * to a catcher object instead of the desktop.
 */
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ToolsMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before the window is built, so the window is made on the reset state.
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        // Lets the show take effect before the file is opened.
        QApplication::processEvents();
        const QString path = scratchPath("fax.tif");
        writeFaxTiff(path, 2, 200, 100);
        window->fnOpenImgFile(path);
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

// Opening the help page goes to the desktop; the test takes the request instead.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QUrl last;
public slots:
    void open(const QUrl &url) { last = url; }
};

} // namespace

TEST_F(ToolsMenu, RotateLeftTurnsABitonalPageCounterClockwise)
{
    window->mnuToolsLeft_Click();
    const ImageHandle page = window->ixMain()->CopyImageHandle();
    EXPECT_EQ(page.bitsPerPixel, 1);
    EXPECT_EQ(page.image.format(), QImage::Format_Mono);
    // A quarter turn swaps the sides: 200 by 100 becomes 100 by 200.
    ASSERT_EQ(page.image.size(), QSize(100, 200));
    // The mark at the top-left of the page now runs up the left edge from the bottom.
    EXPECT_LT(qGray(page.image.pixel(5, 199)), 128);
    EXPECT_GT(qGray(page.image.pixel(5, 0)), 128);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);

    window->mnuToolsRight_Click();
    // After a left and a right turn the page carries the first page's mark again.
    EXPECT_EQ(faxPageMark(window->ixMain()->CopyImageHandle().image), 10) << "right undoes left";
    EXPECT_TRUE(modVars.ImageModified);

    window->mnuToolsFlip_Click();
    const QImage flipped = window->ixMain()->CopyImageHandle().image;
    // A half turn moves the top-left mark to the bottom-right pixel (199, 99) of the 200 by 100
    // page; a mirror would keep it on the top or left edge.
    EXPECT_LT(qGray(flipped.pixel(199, 99)), 128) << "a half turn, not a mirror";

    // The edit is kept when another page is shown.
    window->ixTmb_Click(1);
    // Showing page 1 and then page 0 again checks that the turned page is kept, not only drawn.
    window->ixTmb_Click(0);
    EXPECT_LT(qGray(window->ixMain()->CopyImageHandle().image.pixel(199, 99)), 128);
}

TEST_F(ToolsMenu, DirectTransformsClearTheSelection)
{
    window->ixMain()->setSelection(QRect(10, 10, 20, 20));
    ASSERT_NE(window->ixMain()->SelectionWidth(), 0);
    window->mnuToolsMirror_Click();
    EXPECT_EQ(window->ixMain()->SelectionWidth(), 0);
    for (auto command : {&frmImgClnt::mnuToolsDeskew_Click, &frmImgClnt::mnuToolsDespeckle_Click,
                         &frmImgClnt::mnuToolsAutoContrast_Click}) {
        // Cleared before each command, so each one has to set the flag itself.
        modVars.ImageModified = false;
        (window.get()->*command)();
        EXPECT_TRUE(modVars.ImageModified);
        // Each of these commands leaves the page at 1 bit a pixel.
        EXPECT_EQ(window->ixMain()->BitsPerPixel(), 1);
    }
}

TEST_F(ToolsMenu, HelpContentsOpensTheHelpPage)
{
    UrlCatcher catcher;
    // Only file links come to the catcher; its open slot is found by name, which needs Q_OBJECT
    // and the moc include at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    window->mnuHelpContents_Click();
    // Undone at once, so later tests hand file links to the desktop again.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(catcher.last.toLocalFile().endsWith("/Dovrel_Imaging.html")) << catcher.last.toString().toStdString();
    EXPECT_TRUE(script.shownMessages().empty());
}

#include "tools_menu_test.moc"
