#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "support/NamedPipe.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace imaging;

// A named pipe (or a link to one) named like a picture is refused at once: opening it to
// read would wait for a writer that never comes.
TEST(NonRegularFiles, ANamedPipeIsRefusedWithoutBeingOpened)
{
    NamedPipe pipe(scratchPath(QStringLiteral("pipe.jpg")));
    const QString link = scratchPath(QStringLiteral("to-pipe.tif"));
    ASSERT_EQ(::symlink("pipe.jpg", QFile::encodeName(link).constData()), 0);
    for (const QString &path : {pipe.path(), link}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(detectFileType(path), 0);
        EXPECT_FALSE(pageCount(path).ok());
        EXPECT_FALSE(fileInfo(path, 1).ok());
        const Result<DecodedPage> page = loadPage(path, {});
        ASSERT_FALSE(page.ok());
        EXPECT_TRUE(page.error().contains(QStringLiteral("not a regular file"))) << page.error().toStdString();
        EXPECT_FALSE(readAnnotationBlocks(path).ok());

        ImageView view;
        view.setFileName(path);
        EXPECT_EQ(view.FileType(), 0);
        ImageView thumbnail;
        thumbnail.setThumbnailMode(1);
        thumbnail.setFileName(path);
        EXPECT_EQ(thumbnail.FileType(), 0);
    }
    EXPECT_FALSE(pipe.readerWaited());
}
