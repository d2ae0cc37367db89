// Pages beyond ImageMagick's 16,000 pixels a side (drawings scanned at 400 dpi and more):
// every effect word and every image operation of the Tools menu applies, and whatever is
// refused is refused with a message of the program's own, never the library's text.
#include "platform/effects/Effects.h"
#include "platform/codec/MagickImages.h"
#include "platform/effects/EffectsInternal.h"
#include "platform/view/ImageView.h"
#include "tools/EffectCatalogue.h"

#include <Magick++.h>

#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

namespace {

// 200 x 16001 fax page: white, a black bar every 500 rows and a block of "text". Each page
// here is beyond the limit along one side only, and narrow across it: what decides the way
// an operation takes is the side beyond the limit, and a wider page only makes every case
// slower (above all under the sanitizers).
QImage tallFax()
{
    QImage page(200, 16001, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QPainter painter(&page);
    painter.setPen(Qt::color1);
    for (int y = 100; y < page.height(); y += 500)
        painter.fillRect(QRect(20, y, 160, 6), Qt::color1);
    painter.fillRect(QRect(60, 15800, 80, 40), Qt::color1);
    return page;
}

// 16001 x 150 colour page: a gradient with a dark band.
QImage wideColour()
{
    QImage page(16001, 150, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x * 255 / 16000, y, 255 - x * 255 / 16000));
    QPainter(&page).fillRect(QRect(7000, 40, 2000, 60), QColor(20, 30, 40));
    return page;
}

// 150 x 16001 page of 16 palette colours.
QImage tallPalette()
{
    QImage page(150, 16001, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table.append(qRgb(i * 17, 255 - i * 17, (i * 80) % 256));
    page.setColorTable(table);
    for (int y = 0; y < page.height(); ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x)
            line[x] = uchar((x / 10 + y / 1000) % 16);
    }
    return page;
}

struct Page {
    const char *name;
    std::function<QImage()> make;
};

const Page kPages[] = {{"fax_200x16001", tallFax}, {"colour_16001x150", wideColour}, {"palette_150x16001", tallPalette}};

// Text that only ImageMagick writes: its source files and functions.
bool looksLikeLibraryText(const QString &message)
{
    return message.contains(QLatin1String(" @ ")) || message.contains(QLatin1String("error/")) || message.contains(QLatin1String(".c/"))
           || message.contains(QLatin1String("Magick"));
}

// A gtest case name: every character that is not a letter or digit becomes '_'.
std::string testName(std::string name)
{
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

struct Case {
    Page page;
    QString word;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.page.name << " " << c.word.toStdString(); }

std::vector<Case> everyWordOnEveryPage()
{
    std::vector<Case> cases;
    for (const Page &page : kPages)
        for (const catalogue::EffectEntry &e : catalogue::entries())
            cases.push_back({page, e.word});
    return cases;
}

catalogue::EffectValues startingValues(const catalogue::EffectEntry &entry, const ImageView &view)
{
    catalogue::EffectValues values;
    int *sliders[] = {&values.s1, &values.s2, &values.s3};
    for (size_t i = 0; i < entry.sliders.size(); ++i)
        *sliders[i] = view.EffectDefault(entry.sliders[i].property);
    values.gamma = float(view.GammaValue());
    return values;
}

class LargePageEffect : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(LargePageEffect, AppliesWithItsStartingValues)
{
    const Case &c = GetParam();
    const catalogue::EffectEntry *entry = catalogue::find(c.word);
    ASSERT_NE(entry, nullptr);
    const QImage before = c.page.make();
    ImageView view;
    view.setImageHandle(rasterFromImage(before));
    view.BeginEditGroup();
    const bool done = entry->run(view, startingValues(*entry, view));
    view.EndEditGroup();
    EXPECT_TRUE(done) << view.LastError().toStdString();
    EXPECT_FALSE(looksLikeLibraryText(view.LastError())) << view.LastError().toStdString();
    EXPECT_EQ(view.CopyImageHandle().image.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Table, LargePageEffect, ::testing::ValuesIn(everyWordOnEveryPage()), [](const auto &info) {
    return testName(std::string(info.param.page.name) + "_" + info.param.word.toStdString());
});

namespace {

struct Operation {
    const char *what;
    std::function<bool(ImageView &, const QImage &before)> run;
    std::function<QSize(const QImage &before)> size;   // expected size afterwards; none: any
};

// Larger along the side already beyond the limit, twice as large across it: growing both
// sides past the limit would make a page of 17,000 x 17,000 pixels, which takes only time.
QSize beyondTheLimit(const QImage &page)
{
    return page.width() > page.height() ? QSize(page.width() + 1000, page.height() * 2)
                                        : QSize(page.width() * 2, page.height() + 1000);
}

QSize sameSize(const QImage &before) { return before.size(); }

const Operation kOperations[] = {
    {"resize beyond 16,000 pixels",
     [](ImageView &v, const QImage &before) { return v.Resize(beyondTheLimit(before).width(), beyondTheLimit(before).height()); },
     beyondTheLimit},
    {"resize down", [](ImageView &v, const QImage &) { return v.Resize(100, 120); }, [](const QImage &) { return QSize(100, 120); }},
    {"auto crop", [](ImageView &v, const QImage &) { return v.AutoCrop(0.1, 10, 10); }, nullptr},
    {"crop border", [](ImageView &v, const QImage &) { return v.CropBorder(0.9, 3); }, nullptr},
    {"1 bit, enhanced dither", [](ImageView &v, const QImage &) { return v.ColorDepth(1, 0, 3); }, sameSize},
    {"4 bits optimized, diffused", [](ImageView &v, const QImage &) { return v.ColorDepth(4, 0, 1); }, sameSize},
    {"8 bits fixed", [](ImageView &v, const QImage &) { return v.ColorDepth(8, 1, 0); }, sameSize},
    {"8 bits ordered", [](ImageView &v, const QImage &) { return v.ColorDepth(8, 0, 2); }, sameSize},
    {"4 bits grey, diffused", [](ImageView &v, const QImage &) { return v.ColorDepth(4, 6, 0); }, sameSize},
    {"24 bits", [](ImageView &v, const QImage &) { return v.ColorDepth(24, 0, 0); }, sameSize},
    {"replace colours", [](ImageView &v, const QImage &) { v.ReplaceColors(0, 0x808080, 0xff); return true; }, sameSize},
    {"rotate", [](ImageView &v, const QImage &) { v.Rotate(90); return true; },
     [](const QImage &before) { return before.size().transposed(); }},
    {"rotate a little", [](ImageView &v, const QImage &) { v.Rotate(3); return true; },
     [](const QImage &before) { return QTransform().rotate(-3).mapRect(QRectF(before.rect())).toAlignedRect().size(); }},
    {"mirror", [](ImageView &v, const QImage &) { v.Mirror(); return true; }, sameSize},
    {"deskew", [](ImageView &v, const QImage &) { v.Deskew(); return true; }, sameSize},
    {"despeckle", [](ImageView &v, const QImage &) { v.Despeckle(); return true; }, sameSize},
    {"auto contrast", [](ImageView &v, const QImage &) { v.AutoContrast(); return true; }, sameSize},
};

struct OperationCase {
    Page page;
    Operation operation;
};

void PrintTo(const OperationCase &c, std::ostream *os) { *os << c.page.name << " " << c.operation.what; }

std::vector<OperationCase> everyOperationOnEveryPage()
{
    std::vector<OperationCase> cases;
    for (const Page &page : kPages)
        for (const Operation &operation : kOperations)
            cases.push_back({page, operation});
    return cases;
}

class LargePageOperations : public ::testing::TestWithParam<OperationCase> {};
class LargePageColours : public ::testing::TestWithParam<Page> {};

void PrintTo(const Page &page, std::ostream *os) { *os << page.name; }

} // namespace

// Each operation of the Tools menu that changes a page's size, depth or colours, a case of its
// own: ctest runs them side by side, and no slow one holds the others up.
TEST_P(LargePageOperations, Applies)
{
    const QImage before = GetParam().page.make();
    const Operation &op = GetParam().operation;
    ImageView view;
    view.setImageHandle(rasterFromImage(before));
    EXPECT_TRUE(op.run(view, before)) << view.LastError().toStdString();
    EXPECT_FALSE(looksLikeLibraryText(view.LastError())) << view.LastError().toStdString();
    if (op.size) {
        EXPECT_EQ(view.CopyImageHandle().image.size(), op.size(before));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LargePageOperations, ::testing::ValuesIn(everyOperationOnEveryPage()), [](const auto &info) {
    return testName(std::string(info.param.page.name) + "_" + info.param.operation.what);
});

TEST_P(LargePageColours, SeparationAndHistogramCoverTheWholePage)
{
    const QImage before = GetParam().make();
    ImageView view;
    view.setImageHandle(rasterFromImage(before));
    view.SeparateColors(3);
    EXPECT_EQ(view.SeparationChannel(3).image.size(), before.size());
    qint32 red[257] = {}, green[257] = {}, blue[257] = {};
    view.Histogram(red, green, blue);
    qint64 total = 0;
    for (int i = 0; i < 256; ++i)
        total += red[i];
    EXPECT_EQ(total, qint64(before.width()) * before.height());
}

INSTANTIATE_TEST_SUITE_P(Table, LargePageColours, ::testing::ValuesIn(kPages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LargePageLibraryDoor, APageBeyondImageMagicksLimitIsRefusedWithTheLimitNamed)
{
    using namespace effects::detail;
    const QSize limit = imaging::formats::magick::pageLimit();
    ASSERT_LE(limit.width(), 65000);
    const QImage wide(limit.width() + 1, 1, QImage::Format_Grayscale8);
    Result<QImage> refused = guardedWork([&]() -> Result<QImage> {
        toMagick(wide);
        return QImage();
    });
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QString::number(limit.width()))) << refused.error().toStdString();
    EXPECT_TRUE(refused.error().contains(QStringLiteral("%1 x 1").arg(limit.width() + 1))) << refused.error().toStdString();
    EXPECT_FALSE(looksLikeLibraryText(refused.error()));
}

TEST(LargePageDepth, APaletteChosenOnAReducedCopyStillFitsThePageAndDitherKeepsItsTone)
{
    // A smooth colour ramp wider than ImageMagick takes: the palette is chosen on a reduced
    // copy and the page mapped to it by hand.
    QImage page(16200, 64, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x * 255 / 16199, 100 + y, 255 - x * 255 / 16199));
    auto meanOf = [](const QImage &image, int channel) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        double sum = 0;
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                sum += (rgb.pixel(x, y) >> (8 * channel)) & 0xff;
        return sum / (double(rgb.width()) * rgb.height());
    };
    for (const int dither : {0, 1, 3}) {
        SCOPED_TRACE(dither);
        Result<QImage> sixteen = effects::colorDepth(page, 4, 0, dither);
        ASSERT_TRUE(sixteen.ok()) << sixteen.error().toStdString();
        EXPECT_EQ(sixteen->format(), QImage::Format_Indexed8);
        EXPECT_LE(sixteen->colorCount(), 16);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(meanOf(*sixteen, channel), meanOf(page, channel), dither ? 3.0 : 12.0);
    }
    Result<QImage> bitonal = effects::colorDepth(page, 1, 0, 3);
    ASSERT_TRUE(bitonal.ok()) << bitonal.error().toStdString();
    EXPECT_EQ(bitonal->format(), QImage::Format_Mono);
    EXPECT_NEAR(meanOf(*bitonal, 0), meanOf(page.convertToFormat(QImage::Format_Grayscale8), 0), 4.0);
}
