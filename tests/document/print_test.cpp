#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/DocumentFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QFile>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The page number each sheet of a printed PDF shows (the width of its mark / 10).
std::vector<int> printedPages(const QString &pdf)
{
    std::vector<int> pages;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.toStdString()));
    if (!doc)
        return pages;
    poppler::page_renderer renderer;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        // At 96 dpi a page pixel prints as one rendered pixel, half an inch in.
        const poppler::image image = renderer.render_page(page.get(), 96, 96);
        const QImage rendered(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                              image.bytes_per_row(), QImage::Format_ARGB32);
        int run = 0;
        while (48 + run < rendered.width() && qGray(rendered.pixel(48 + run, 53)) < 128)
            ++run;
        pages.push_back(int(std::lround(run / 10.0)));
    }
    return pages;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        QApplication::processEvents();
        const QString path = scratchPath("ten.tif");
        writeFaxTiff(path, 10);
        window->fnOpenImgFile(path);
        script.setPrintOutput(pdf);
    }

    std::vector<int> print(int copies, int from, int to)
    {
        QFile::remove(pdf);
        script.answerPrint(dialogs::PrintChoice{copies, from, to, 1});
        window->mnuFilePrint_Click();
        return printedPages(pdf);
    }

    QString pdf = scratchPath("printed.pdf");
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
};

} // namespace

TEST_F(PrintTest, RangesAndCopies)
{
    struct Case {
        int copies, from, to;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {1, 2, 5, {2, 3, 4, 5}},
        {1, 5, 2, {5}},
        {1, 12, 0, {10}},
        {1, 0, 0, {1}},
        {1, 0, 3, {3}},
        {2, 1, 2, {1, 2, 1, 2}},
        {1, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(print(c.copies, c.from, c.to), c.pages) << c.copies << " copies of " << c.from << " to " << c.to;
    const auto printDialog = std::find_if(script.shown().rbegin(), script.shown().rend(),
                                          [](const ScriptedDialogs::Shown &s) { return s.kind == "print"; });
    ASSERT_NE(printDialog, script.shown().rend());
    EXPECT_EQ(printDialog->title, "Select Printer");
}

TEST_F(PrintTest, CancelOrNoCopiesPrintsNothing)
{
    QFile::remove(pdf);
    script.answerPrint(std::nullopt);
    window->mnuFilePrint_Click();
    script.answerPrint(dialogs::PrintChoice{0, 1, 1, 1});
    window->mnuFilePrint_Click();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST(PrintSize, NaturalSizeShrunkToTheMarginsNeverEnlarged)
{
    const QSizeF letter(12240, 15840); // 8.5 x 11 inches
    const double tppX = 1440.0 / 96, tppY = 1440.0 / 96;
    EXPECT_EQ(printSizeTwips({100, 50}, letter), QSize(int(100 * tppX), int(50 * tppY)));
    // Taller than the paper: the height is the paper's less the margins.
    const QSize tall = printSizeTwips({2000, 4000}, letter);
    EXPECT_EQ(tall.height(), 15840 - 1440);
    EXPECT_EQ(tall.width(), qRound((15840 - 1440) / 2.0));
    // Almost square but taller than wide: both sides stay inside the margins.
    const QSize squarish = printSizeTwips({3900, 4000}, letter);
    EXPECT_LE(squarish.width(), 12240 - 1440);
    EXPECT_LE(squarish.height(), 15840 - 1440);
    EXPECT_NEAR(double(squarish.width()) / squarish.height(), 3900.0 / 4000, 0.01);
}

TEST(PrintRangeRules, Normalised)
{
    struct Case { int from, to, n, wantFrom, wantTo; };
    const Case cases[] = {{2, 5, 10, 2, 5}, {5, 2, 10, 5, 5}, {12, 0, 10, 10, 10}, {0, 0, 10, 1, 1},
                          {0, 4, 10, 4, 4}, {3, 0, 10, 3, 3}, {0, 15, 10, 10, 10}};
    for (const Case &c : cases) {
        const PrintRange r = normalisedPrintRange(c.from, c.to, c.n);
        EXPECT_EQ(r.from, c.wantFrom) << c.from << "-" << c.to;
        EXPECT_EQ(r.to, c.wantTo) << c.from << "-" << c.to;
    }
}
