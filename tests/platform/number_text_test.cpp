/*
 * Tests how decimal numbers typed by a user are read and how numbers are shown, with a German and
 * an English locale held for each test's body. They also check that a saved TIFF page and an album
 * file come out byte for byte the same under either locale.
 */
#include "collections/AlbumFile.h"
#include "platform/NumberText.h"
#include "platform/annotation/Annotation.h"
#include "platform/annotation/AnnotationFormat.h"
#include "platform/codec/ImageCodec.h"
#include "support/FileContents.h"
#include "support/TestPaths.h"
#include "support/UsersLocale.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>

TEST(NumberText, AGermanUserTypesTheDecimalCommaOrAFullStopAndReadsTheComma)
{
    const UsersLocale german(UsersLocale::german());
    // Each case pairs typed text with the expected reading, where nullopt means the text is
    // refused.
    struct Case { const char *typed; std::optional<double> read; };
    // Spaces around a number are accepted, as in " -2,5e1 " reading -25. Mixed separators, two
    // commas, trailing unit text and an overflowing exponent like 1e999 are refused.
    const Case cases[] = {
        {"5,5", 5.5}, {"5.5", 5.5}, {" -2,5e1 ", -25.0}, {",25", 0.25}, {"7", 7.0}, {"3,", 3.0},
        {"1.234,5", std::nullopt}, {"1,2,3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"  ", std::nullopt}, {"5,5 in", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numbertext::read(QString::fromUtf8(c.typed)), c.read) << c.typed;
    // Trailing zeros are dropped when shown, so 2.0 shows as "2".
    EXPECT_EQ(numbertext::shown(7.87), "7,87");
    EXPECT_EQ(numbertext::shown(2.0), "2");
    EXPECT_EQ(numbertext::shown(1234567.5, 'f', 1), "1234567,5") << "never grouped";
    // localised and delocalised only swap the separator between the stored text "29.95" and the
    // shown "29,95".
    EXPECT_EQ(numbertext::localised("29.95"), "29,95");
    EXPECT_EQ(numbertext::delocalised("29,95"), "29.95");
}

TEST(NumberText, AnEnglishUserKeepsTheFullStopAndACommaIsNoDecimalSeparator)
{
    const UsersLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(numbertext::read("5.5"), 5.5);
    EXPECT_EQ(numbertext::read("5,5"), std::nullopt);
    EXPECT_EQ(numbertext::read("1,234"), std::nullopt) << "no digit grouping is read";
    EXPECT_EQ(numbertext::shown(7.87), "7.87");
    EXPECT_EQ(numbertext::shown(1234567.5, 'f', 1), "1234567.5");
}

TEST(NumberText, WhatTheProgramWritesDoesNotDependOnTheLocale)
{
    // An annotated page saved as TIFF and an album, once for a German user and once for an
    // English one, are the same bytes.
    annotation::Annotation box;
    box.kind = annotation::Kind::Rectangle;
    // Fractional coordinates and resolution give numbers whose text would differ if the locale's
    // comma leaked into the written files.
    box.rect = QRectF(5.25, 6.5, 20.75, 10.125);
    Raster page;
    page.image = QImage(40, 30, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    page.bitsPerPixel = 24;
    page.resolutionX = page.resolutionY = 299.5;
    const AlbumRecords album{AlbumRecord{QStringLiteral("/PICS/A.TIF"), QStringLiteral("2"), QStringLiteral("1,5 x 2.5")}};
    // written[i][0] holds the TIFF bytes and written[i][1] the album bytes for locale i.
    QByteArray written[2][2];
    const QLocale locales[] = {UsersLocale::german(), QLocale(QLocale::English, QLocale::UnitedStates)};
    for (int i = 0; i < 2; ++i) {
        // The locale is held for one loop pass, so each pair of files is written under just one
        // locale.
        const UsersLocale user(locales[i]);
        const QString tif = scratchPath(QStringLiteral("page%1.tif").arg(i));
        imaging::SaveOptions options;
        options.fileType = 4;
        ASSERT_TRUE(imaging::savePage(tif, page, options, annotation::encodeLayer({box})).ok());
        const QString dvl = scratchPath(QStringLiteral("album%1.dvl").arg(i));
        ASSERT_TRUE(AlbumFile::write(dvl, album).ok());
        written[i][0] = fileBytes(tif);
        written[i][1] = fileBytes(dvl);
    }
    // Two empty TIFFs would compare equal, so a non-empty file is required first.
    EXPECT_FALSE(written[0][0].isEmpty());
    EXPECT_EQ(written[0][0], written[1][0]);
    EXPECT_EQ(written[0][1], written[1][1]);
}
