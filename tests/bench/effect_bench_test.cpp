/*
 * Runs the sorvane_bench program in its effect mode as a child process and checks the image it
 * writes. runEffectBench puts --effect before the given arguments, merges stdout and stderr, and
 * waits up to a minute. It returns the merged text and passes the exit code out through the
 * pointer. Each test then checks the exit code, the report text and the written file.
 */
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString runEffectBench(const QStringList &arguments, int *exitCode)
{
    QProcess bench;
    bench.setProcessChannelMode(QProcess::MergedChannels);
    bench.start(QStringLiteral(SORVANE_BUILD_DIR "/sorvane_bench"), QStringList{QStringLiteral("--effect")} + arguments);
    // On timeout the empty text is returned and *exitCode keeps the value it already had.
    if (!bench.waitForFinished(60000))
        return {};
    *exitCode = bench.exitCode();
    return QString::fromLocal8Bit(bench.readAll());
}

} // namespace

TEST(EffectBench, WritesTheFullSizeResultWhenAskedTo)
{
    QImage page(300, 1200, QImage::Format_RGB32);
    // Green is y % 256, so the 1200 rows repeat the 0–255 ramp about 4.7 times.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    const QString source = scratchPath(QStringLiteral("page.png"));
    const QString result = scratchPath(QStringLiteral("negated.png"));
    ASSERT_TRUE(page.save(source));

    int exitCode = -1;
    const QString output = runEffectBench({QStringLiteral("NEGATE"), source, result}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("\"effect_ms\""))) << output.toStdString();
    const QImage written(result);
    ASSERT_EQ(written.size(), page.size()) << "the full page, not the preview copy";
    // Pixel (10, 700) starts as (10, 188, 90), because 700 % 256 is 188; negated it becomes (245,
    // 67, 165).
    EXPECT_EQ(written.pixel(10, 700), qRgb(255 - 10, 255 - 700 % 256, 255 - 90));

    // Without a file name nothing is written; a place that cannot be written is an error.
    ASSERT_TRUE(QFile::remove(result));
    runEffectBench({QStringLiteral("NEGATE"), source}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(QFile::exists(result));
    const QString refused = runEffectBench({QStringLiteral("NEGATE"), source, scratchPath(QStringLiteral("no/such/folder/out.png"))}, &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(refused.contains(QLatin1String("Cannot write"))) << refused.toStdString();
}

// A PNG whose text chunks have keywords no writer may write back: the file's texts are not
// carried with the page, so the result is written.
TEST(EffectBench, WritesTheResultOfAPngWhoseTextKeywordsNoWriterTakes)
{
    const QString result = scratchPath(QStringLiteral("blurred.png"));
    int exitCode = -1;
    const QString output = runEffectBench({QStringLiteral("BLUR"), testDataPath(QStringLiteral("png_text_invalid_keywords.png")), result},
                                          &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(QImage(result).size(), QSize(4, 3));
}
