// A black-and-white page coded anew by a save (it was turned) keeps the 1-bit compression
// of its document, as the pages copied as they were coded do; tiffinfo reads what was written.
#include "document/frmImgClnt.h"
#include "platform/annotation/AnnotationControl.h"
#include "platform/annotation/AnnotationFormat.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The "Compression Scheme" tiffinfo gives each page of a file.
QStringList compressionsOf(const QString &path)
{
    QProcess run;
    run.start(QStringLiteral("tiffinfo"), {path});
    if (!run.waitForFinished(30000))
        return {};
    QStringList schemes;
    for (const QString &line : QString::fromLocal8Bit(run.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("Compression Scheme:")))
            schemes << line.section(QLatin1Char(':'), 1).trimmed();
    }
    return schemes;
}

} // namespace

struct FaxCoding {
    const char *name;
    const char *tiffcp;      // tiffcp's -c argument
    const char *tiffinfo;    // tiffinfo's name of the scheme
};

class BitonalRecoding : public ::testing::TestWithParam<FaxCoding> {};

// Pages 1 and 3 of a three-page fax document are turned (and annotated), page 2 is copied
// as it was coded: all three come out in the document's own compression.
TEST_P(BitonalRecoding, TurnedFaxPagesKeepTheirDocumentsCompression)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tiffinfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("tiffcp")).isEmpty())
        GTEST_SKIP() << "tiffinfo or tiffcp is not installed";
    ScriptedDialogs script;
    auto window = shownMainWindow();
    const QString group4 = scratchPath(QStringLiteral("g4.tif"));
    const QString path = scratchPath(QStringLiteral("fax.tif"));
    writeFaxTiff(group4, 3);
    ASSERT_EQ(QProcess::execute(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QLatin1String(GetParam().tiffcp), group4, path}), 0);
    const QStringList coded(3, QLatin1String(GetParam().tiffinfo));
    ASSERT_EQ(compressionsOf(path), coded);
    window->fnOpenImgFile(path);
    for (int page : {0, 2}) {
        window->ixTmb_Click(page);
        annotation::Annotation remark;
        remark.kind = annotation::Kind::Rectangle;
        remark.rect = QRectF(20, 20, 60, 30);
        const Result<qint32> layer = window->nxMain()->LoadLayerFromVariant(annotation::encodeLayer({remark}));
        ASSERT_TRUE(layer.ok());
        window->nxMain()->ActivateLayer(*layer);
        window->mnuToolsRight_Click();
    }
    window->mnuFileSave_Click();
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(compressionsOf(path), coded);
}

INSTANTIATE_TEST_SUITE_P(FaxCodings, BitonalRecoding,
                         ::testing::Values(FaxCoding{"Group4", "g4", "CCITT Group 4"},
                                           FaxCoding{"Group3OneD", "g3:1d", "CCITT Group 3"},
                                           FaxCoding{"Group3TwoD", "g3:2d", "CCITT Group 3"}),
                         [](const ::testing::TestParamInfo<FaxCoding> &info) { return std::string(info.param.name); });
