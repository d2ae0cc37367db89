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

// 600 x 16500 fax page: white, a black bar every 500 rows and a block of "text".
QImage tallFax()
{
    QImage page(600, 16500, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QPainter painter(&page);
    painter.setPen(Qt::color1);
    for (int y = 100; y < page.height(); y += 500)
        painter.fillRect(QRect(50, y, 500, 6), Qt::color1);
    painter.fillRect(QRect(200, 16300, 120, 40), Qt::color1);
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

const Page kPages[] = {{"fax_600x16500", tallFax}, {"colour_16001x150", wideColour}, {"palette_150x16001", tallPalette}};

// Text that only ImageMagick writes: its source files and functions.
bool looksLikeLibraryText(const QString &message)
{
    return message.contains(QLatin1String(" @ ")) || message.contains(QLatin1String("error/")) || message.contains(QLatin1String(".c/"))
           || message.contains(QLatin1String("Magick"));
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
    std::string name = std::string(info.param.page.name) + "_" + info.param.word.toStdString();
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

class LargePageOperations : public ::testing::TestWithParam<Page> {};

TEST_P(LargePageOperations, SizeDepthAndColourOperationsApply)
{
    const QImage before = GetParam().make();
    ImageView view;
    auto fresh = [&] {
        view.setImageHandle(rasterFromImage(before));
        return true;
    };
    const struct {
        const char *what;
        std::function<bool()> run;
        QSize size;   // expected size afterwards; empty: any
    } operations[] = {
        {"resize beyond 16,000 pixels", [&] { return view.Resize(before.width() + 1000, 17000); }, QSize(before.width() + 1000, 17000)},
        {"resize down", [&] { return view.Resize(100, 120); }, QSize(100, 120)},
        {"auto crop", [&] { return view.AutoCrop(0.1, 10, 10); }, {}},
        {"crop border", [&] { return view.CropBorder(0.9, 3); }, {}},
        {"1 bit, enhanced dither", [&] { return view.ColorDepth(1, 0, 3); }, before.size()},
        {"4 bits optimized, diffused", [&] { return view.ColorDepth(4, 0, 1); }, before.size()},
        {"8 bits fixed", [&] { return view.ColorDepth(8, 1, 0); }, before.size()},
        {"8 bits ordered", [&] { return view.ColorDepth(8, 0, 2); }, before.size()},
        {"4 bits grey, diffused", [&] { return view.ColorDepth(4, 6, 0); }, before.size()},
        {"24 bits", [&] { return view.ColorDepth(24, 0, 0); }, before.size()},
        {"replace colours", [&] { view.ReplaceColors(0, 0x808080, 0xff); return true; }, before.size()},
        {"rotate", [&] { view.Rotate(90); return true; }, before.size().transposed()},
        {"rotate a little", [&] { view.Rotate(3); return true; },
         QTransform().rotate(-3).mapRect(QRectF(before.rect())).toAlignedRect().size()},
        {"mirror", [&] { view.Mirror(); return true; }, before.size()},
        {"deskew", [&] { view.Deskew(); return true; }, before.size()},
        {"despeckle", [&] { view.Despeckle(); return true; }, before.size()},
        {"auto contrast", [&] { view.AutoContrast(); return true; }, before.size()},
    };
    for (const auto &op : operations) {
        SCOPED_TRACE(op.what);
        ASSERT_TRUE(fresh());
        EXPECT_TRUE(op.run()) << view.LastError().toStdString();
        EXPECT_FALSE(looksLikeLibraryText(view.LastError())) << view.LastError().toStdString();
        if (!op.size.isEmpty()) {
            EXPECT_EQ(view.CopyImageHandle().image.size(), op.size);
        }
    }
    ASSERT_TRUE(fresh());
    view.SeparateColors(3);
    EXPECT_EQ(view.SeparationChannel(3).image.size(), before.size());
    qint32 red[257] = {}, green[257] = {}, blue[257] = {};
    view.Histogram(red, green, blue);
    qint64 total = 0;
    for (int i = 0; i < 256; ++i)
        total += red[i];
    EXPECT_EQ(total, qint64(before.width()) * before.height());
}

INSTANTIATE_TEST_SUITE_P(Table, LargePageOperations, ::testing::ValuesIn(kPages),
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
