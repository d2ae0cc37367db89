#include "support/DocumentFixtures.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct BenchRun {
    int exitCode = -1;
    QString output;
};

BenchRun runBench(const QStringList &arguments)
{
    QProcess bench;
    bench.setProcessChannelMode(QProcess::MergedChannels);
    bench.start(QStringLiteral(SORVANE_BUILD_DIR "/sorvane_bench"), arguments);
    if (!bench.waitForFinished(60000))
        return {};
    return {bench.exitCode(), QString::fromLocal8Bit(bench.readAll())};
}

} // namespace

TEST(SaveBench, CountsOnlyThePagesItWrote)
{
    const QString source = testDataPath(QStringLiteral("g4_2001x50_ink_in_last_partial_byte.tif"));
    const QString target = scratchPath(QStringLiteral("kept.tif"));
    ASSERT_EQ(runBench({QStringLiteral("--save-tiff"), QStringLiteral("3"), source, target}).exitCode, 0);
    const BenchRun again = runBench({QStringLiteral("--save-tiff"), QStringLiteral("2"), source, target});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains(QLatin1String("\"pages\": 2,")))
        << again.output.toStdString();
}

TEST(SaveBench, FailsWhenItCannotRemoveItsTarget)
{
    // A folder with a file in it cannot be removed as a file is.
    const QString target = scratchPath(QStringLiteral("occupied"));
    ASSERT_TRUE(QDir().mkpath(target));
    QFile inside(target + QStringLiteral("/page.tif"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    const BenchRun run = runBench({QStringLiteral("--save-tiff"), QStringLiteral("2"),
                              testDataPath(QStringLiteral("g4_2001x50_ink_in_last_partial_byte.tif")), target});
    EXPECT_NE(run.exitCode, 0);
    // The message comes as a JSON text, its quotes escaped.
    EXPECT_TRUE(run.output.contains(QStringLiteral("Cannot remove \\\"%1\\\"").arg(target))) << run.output.toStdString();
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/page.tif")));
}

TEST(PrintBench, PrintsEveryPageToThePdfAndReportsItsTime)
{
    const QString source = scratchPath(QStringLiteral("three.tif"));
    writeFaxTiff(source, 3);
    const QString pdf = scratchPath(QStringLiteral("printed.pdf"));
    const BenchRun run = runBench({QStringLiteral("--print"), source, pdf});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("\"pages\":3"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("\"print_ms\":"))) << run.output.toStdString();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll().count("/Type /Page "), 3);
}

// The open benchmark edits a copy of the file and saves it. A file the program does not
// write back in its own form (LZW) makes Save ask for a new name, which the benchmark
// cancels: no save was done, and no save time may be given.
TEST(OpenBench, GivesASaveTimeOnlyForASaveThatWasDone)
{
    const QString fax = scratchPath(QStringLiteral("fax.tif"));
    writeFaxTiff(fax, 2);
    const QString lzw = scratchPath(QStringLiteral("lzw.tif"));
    QProcess convert;
    convert.start(QStringLiteral("convert"), {fax + QStringLiteral("[0]"), QStringLiteral("-compress"), QStringLiteral("lzw"), lzw});
    ASSERT_TRUE(convert.waitForFinished(30000) && convert.exitCode() == 0) << "ImageMagick's convert";

    const BenchRun saved = runBench({QStringLiteral("--open"), fax});
    EXPECT_EQ(saved.exitCode, 0) << saved.output.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\"save_ms\":[0-9]")).match(saved.output).hasMatch())
        << saved.output.toStdString();

    const BenchRun cancelled = runBench({QStringLiteral("--open"), lzw});
    EXPECT_EQ(cancelled.exitCode, 0) << cancelled.output.toStdString();
    EXPECT_TRUE(cancelled.output.contains(QLatin1String("\"save_ms\":\"not saved\""))) << cancelled.output.toStdString();
}
