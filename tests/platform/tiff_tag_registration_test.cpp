// libtiff sets up every directory it reads afresh, and a tag merged into it sorts the whole
// table of known tags again: reading a page merges none, neither the program's annotation
// tag nor ImageMagick's own tags, whose coder merges them into every directory it sees.
#include "platform/codec/ImageCodec.h"
#include "platform/codec/TiffHandle.h"
#include "support/DocumentFixtures.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <tiffio.h>

namespace {

// A tag of ImageMagick's TIFF coder ("Microscope"), unknown to libtiff itself.
constexpr ttag_t kImageMagicksTag = 34118;

} // namespace

TEST(TiffTagRegistration, ReadingAPageMergesNoTag)
{
    imaging::initialise();   // ImageMagick, and its TIFF coder with its tags
    const QString path = scratchPath(QStringLiteral("pages.tif"));
    writeFaxTiff(path, 3);
    imaging::tiff::TiffHandle file = imaging::tiff::TiffHandle::openForReading(path);
    ASSERT_TRUE(file);
    int pages = 0;
    do {
        ++pages;
        EXPECT_EQ(TIFFFindField(file.get(), imaging::tiff::kAnnotationTag, TIFF_ANY), nullptr) << "page " << pages;
        EXPECT_EQ(TIFFFindField(file.get(), kImageMagicksTag, TIFF_ANY), nullptr) << "page " << pages;
    } while (TIFFReadDirectory(file.get()));
    EXPECT_EQ(pages, 3);
}
