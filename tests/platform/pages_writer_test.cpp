// A file written page after page through one handle: a write stopped half way through a
// page (the program ending) gives the file up at once, leaving the target as it was.
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PagesWriter.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/TestPaths.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

Raster noisePage()
{
    Raster page;
    page.image = colourNoise(900, 700);
    page.bitsPerPixel = 24;
    return page;
}

} // namespace

TEST(PagesWriter, AWriteStoppedHalfWayThroughAPageGivesTheFileUp)
{
    const QString target = scratchPath(QStringLiteral("pages.tif"));
    writeFaxTiff(target, 2);
    const QByteArray before = fileBytes(target);
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = 0;
    Status added;
    {
        imaging::FileReplacement out(target);
        ASSERT_TRUE(out.open().ok());
        Result<std::unique_ptr<imaging::PagesWriter>> writer = imaging::PagesWriter::open(out, options);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE((*writer)->add(noisePage(), {}).ok());
        imaging::stopReplacements();
        added = (*writer)->add(noisePage(), {});
    }
    imaging::resumeReplacements();
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(fileBytes(target), before);
    EXPECT_EQ(entriesOf(scratchPath()), QStringList{"pages.tif"});
}

