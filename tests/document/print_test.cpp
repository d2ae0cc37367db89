#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "document/PrintSheets.h"
#include "document/model/Document.h"
#include "platform/LongWork.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/FullDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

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

// What pdfimages (poppler-utils) lists of each picture in a PDF: its colour space and bits
// per component, as "gray 1" or "rgb 8", and with withCoding its coding after them
// ("rgb 8 jpeg", "rgb 8 image" for Flate).
std::vector<std::string> pictureKinds(const QString &pdf, bool withCoding = false)
{
    QProcess lister;
    lister.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!lister.waitForFinished(30000))
        return {};
    std::vector<std::string> kinds;
    const QStringList lines = QString::fromLocal8Bit(lister.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() > 8)
            kinds.push_back((fields[5] + QLatin1Char(' ') + fields[7] + (withCoding ? QLatin1Char(' ') + fields[8] : QString()))
                                .toStdString());
    }
    return kinds;
}

// The colour of a rendered PDF page (96 dpi) at a point.
QRgb renderedPixel(const QString &pdf, int page, QPoint at)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.toStdString()));
    if (!doc || page >= doc->pages())
        return 0;
    std::unique_ptr<poppler::page> sheet(doc->create_page(page));
    poppler::page_renderer renderer;
    const poppler::image image = renderer.render_page(sheet.get(), 96, 96);
    const QImage rendered(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                          image.bytes_per_row(), QImage::Format_ARGB32);
    return rendered.pixel(at) & 0xFFFFFF;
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

    std::vector<int> print(int copies, int from, int to, bool collate = true, bool reverse = false)
    {
        QFile::remove(pdf);
        script.answerPrint(dialogs::PrintChoice{copies, from, to, 1, collate, reverse});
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
        bool collate = true;
        bool reverse = false;
    };
    const Case cases[] = {
        {1, 2, 5, {2, 3, 4, 5}},
        {1, 5, 2, {5}},
        {1, 12, 0, {10}},
        {1, 0, 0, {1}},
        {1, 0, 3, {3}},
        {2, 1, 2, {1, 2, 1, 2}},
        {1, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Collate unticked and Reverse, as the print dialog offers them.
        {2, 1, 3, {1, 1, 2, 2, 3, 3}, false},
        {2, 1, 3, {3, 2, 1, 3, 2, 1}, true, true},
        {2, 2, 3, {3, 3, 2, 2}, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(print(c.copies, c.from, c.to, c.collate, c.reverse), c.pages)
            << c.copies << " copies of " << c.from << " to " << c.to << (c.collate ? " collated" : "")
            << (c.reverse ? " reversed" : "");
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

// The picture of page `page` (1-based) of a PDF, as pdfimages extracts it.
QImage extractedPicture(const QString &pdf, int page)
{
    const QString prefix = scratchPath(QStringLiteral("extracted-%1").arg(page));
    const QString number = QString::number(page);
    if (QProcess::execute(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), number,
                                                        QStringLiteral("-l"), number, pdf, prefix}) != 0)
        return {};
    return QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB32);
}

// A black-and-white page prints as a black-and-white picture without loss: 1 bit per pixel
// in the PDF, pixel for pixel the page. A fax page unchanged since it was opened goes in
// as it is coded (white-is-zero or black-is-zero alike); an edited one is coded again.
// Pages are prepared several at a time, yet come out in order.
TEST_F(PrintTest, BlackAndWhitePagesPrintAsOneBitPictures)
{
    Result<Raster> edited = window->document().pageImage(4);
    ASSERT_TRUE(edited.ok());
    window->document().replacePage(4, *edited);   // page 5 now lives in memory
    EXPECT_EQ(print(1, 1, 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::vector<std::string> kinds = pictureKinds(pdf);
    ASSERT_EQ(kinds.size(), 10u);
    for (const std::string &kind : kinds)
        EXPECT_EQ(kind, "gray 1");
    for (int page : {4, 5}) {
        const QImage extracted = extractedPicture(pdf, page);
        ASSERT_FALSE(extracted.isNull()) << page;
        EXPECT_EQ(extracted, window->document().pageImage(page - 1)->image.convertToFormat(QImage::Format_RGB32))
            << "page " << page;
    }

    // A page whose file keeps black as zero.
    const QString blackIsZero = scratchPath("black-is-zero.tif");
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {scratchPath("ten.tif") + QStringLiteral("[2]"), QStringLiteral("-define"),
                                 QStringLiteral("quantum:polarity=min-is-black"), QStringLiteral("-compress"),
                                 QStringLiteral("Group4"), blackIsZero}),
              0);
    window->fnCloseFile(true);
    window->fnOpenImgFile(blackIsZero);
    ASSERT_EQ(window->pageCount(), 1);
    print(1, 1, 1);
    EXPECT_EQ(pictureKinds(pdf), (std::vector<std::string>{"gray 1"}));
    const QImage extracted = extractedPicture(pdf, 1);
    EXPECT_EQ(extracted, window->document().pageImage(0)->image.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(faxPageMark(extracted), 30);
}

// Annotations print burnt onto their page; coloured ones in colour. The shown page prints
// as it is shown, with what was drawn on it since it was last stored.
TEST_F(PrintTest, AnnotationsPrintOnTheirPages)
{
    annotation::Annotation box;
    box.kind = annotation::Kind::Rectangle;
    box.rect = QRectF(50, 100, 100, 50);
    box.attributes.backStyle = 2;
    box.attributes.fillColor = 0x0000FF;   // red
    box.attributes.penColor = 0x0000FF;
    window->document().setPageData(1, annotation::encodeLayer({box}));

    // An edit on the shown page 1 that has not been stored back yet: the page goes black.
    QImage black(200, 260, QImage::Format_RGB32);
    black.fill(Qt::black);
    window->ixMain()->setImageHandle(rasterFromImage(black));
    modVars.PageModified = true;

    print(1, 1, 3);
    const std::vector<std::string> kinds = pictureKinds(pdf);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[1], "rgb 8") << "the page with a coloured annotation prints in colour";
    EXPECT_EQ(kinds[2], "gray 1") << "a page without annotations stays black and white";
    const QRgb inside = renderedPixel(pdf, 1, {48 + 100, 48 + 125});
    EXPECT_GT(qRed(inside), 200);
    EXPECT_LT(qGreen(inside), 60);
    EXPECT_EQ(renderedPixel(pdf, 1, {48 + 20, 48 + 125}), 0xFFFFFFu) << "paper outside the box";
    EXPECT_LT(qGray(renderedPixel(pdf, 0, {48 + 100, 48 + 200})), 40) << "the shown page as shown";
    EXPECT_EQ(faxPageMark(window->document().pageImage(0)->image), 10) << "printing stored nothing";
}

// A fax page under a coloured annotation goes into a PDF file without loss, pixel for
// pixel as it prints: not as a JPEG, which blurs the text around its edges.
TEST_F(PrintTest, AnnotatedFaxPageGoesIntoAPdfFileWithoutLoss)
{
    annotation::Annotation box;
    box.kind = annotation::Kind::Rectangle;
    box.rect = QRectF(50, 100, 100, 50);
    box.attributes.penColor = 0x0000FF;   // red
    box.attributes.penWidth = 3;
    window->document().setPageData(1, annotation::encodeLayer({box}));

    print(1, 2, 2);
    EXPECT_EQ(pictureKinds(pdf, true), (std::vector<std::string>{"rgb 8 image"}));
    const Result<Raster> printable = printablePage(window->document().page(1));
    ASSERT_TRUE(printable.ok());
    EXPECT_EQ(extractedPicture(pdf, 1), printable->image.convertToFormat(QImage::Format_RGB32));
}

// A print of many sheets is one piece of long work that goes from sheet to sheet, not a
// hand-over to a worker and back for every sheet; every sheet still reaches the progress
// box before it goes out. Fax pages (some in memory, some still as coded in the file) and
// a page of another kind come out whole.
TEST_F(PrintTest, ManySheetsAreOnePieceOfLongWork)
{
    Result<Raster> edited = window->document().pageImage(6);
    ASSERT_TRUE(edited.ok());
    window->document().replacePage(6, *edited);   // page 7 lives in memory
    std::vector<int> threeCopies;
    for (int copy = 0; copy < 3; ++copy)
        for (int page = 1; page <= 10; ++page)
            threeCopies.push_back(page);
    const quint64 before = longwork::jobsRun();
    EXPECT_EQ(print(3, 1, 10), threeCopies);
    EXPECT_LE(longwork::jobsRun() - before, 2u);
    std::vector<int> reported(31);
    std::iota(reported.begin(), reported.end(), 0);
    EXPECT_EQ(script.progressSteps(), reported) << "each sheet reported before it went out, then the end";
    EXPECT_EQ(faxPageMark(extractedPicture(pdf, 7)), 70);
    EXPECT_EQ(faxPageMark(extractedPicture(pdf, 30)), 100);
}

TEST_F(PrintTest, CancelLeavesNoFile)
{
    QFile::remove(pdf);
    script.cancelProgressAt(3);
    script.answerPrint(dialogs::PrintChoice{1, 1, 10, 1});
    window->mnuFilePrint_Click();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(PrintTest, APageThatCannotBeReadStopsThePrintWithAMessageAboveEverythingElse)
{
    // The file is written over after it was opened: its pages are no longer there to print.
    const QString path = scratchPath("ten.tif");
    const QString other = scratchPath("other.tif");
    writeFaxTiff(other, 2, 300, 200);
    QFile otherFile(other);
    QFile opened(path);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly) && opened.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(opened.write(otherFile.readAll()), 0);
    opened.close();
    QFile::remove(pdf);
    script.answerPrint(dialogs::PrintChoice{1, 1, 10, 1});
    script.answerMessage(dialogs::Answer::OK);
    window->mnuFilePrint_Click();
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("Page 1 could not be printed: ")) << messages[0].text.toStdString();
    // A progress box still up would stand over the message and take its keys and clicks.
    EXPECT_FALSE(messages[0].overProgress);
    EXPECT_FALSE(QFile::exists(pdf));
}

// Printing to a PDF file on a disk that fills up keeps the file that was there and gives
// the system's reason. A small file failed only as the last buffered bytes went out: it
// replaced the old one empty, with no message; a large one said "Unknown error".
TEST_F(PrintTest, APdfFileOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    const struct {
        const char *what;
        int from, to;
    } cases[] = {{"one small page", 1, 1}, {"ten pages", 1, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        const QByteArray old(3000, 'o');
        {
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
        }
        script.answerPrint(dialogs::PrintChoice{1, c.from, c.to, 1});
        script.answerMessage(dialogs::Answer::OK);
        {
            const FileSizeLimit full(200);
            window->mnuFilePrint_Click();
        }
        const auto messages = script.shownMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "The file \"" + pdf + "\" could not be written: File too large.");
        EXPECT_EQ(messages[0].title, "Error");
        QFile after(pdf);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), old) << "the old file is byte for byte as it was";
        EXPECT_EQ(QDir(scratchPath()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList())
            << "nothing is left beside it";
    }
}

TEST(PrintOrder, CopiesCollatedOrTogetherForwardsOrBack)
{
    EXPECT_EQ(printOrder({1, 3}, 1, true, false), (QList<int>{0, 1, 2}));
    EXPECT_EQ(printOrder({2, 3}, 2, true, false), (QList<int>{1, 2, 1, 2}));
    EXPECT_EQ(printOrder({2, 3}, 2, false, false), (QList<int>{1, 1, 2, 2}));
    EXPECT_EQ(printOrder({1, 3}, 1, true, true), (QList<int>{2, 1, 0}));
    EXPECT_EQ(printOrder({1, 2}, 3, false, true), (QList<int>{1, 1, 1, 0, 0, 0}));
}
