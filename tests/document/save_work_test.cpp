// What a save does, and what it leaves undone: a document the user did not change is not
// written again (its file already is what the user sees), and a long document's save reads
// each page's directory once, writes each page once, and keeps its file open from the first
// page to the last.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/TiffHandle.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/StripProbe.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

timespec modifiedAt(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mtim;
}

class SaveWorkTest : public ::testing::Test {
protected:
    // A fax of this many pages, opened, its first page flipped: a save now has work to do.
    QString openEditedFax(int pages)
    {
        const QString path = scratchPath(QStringLiteral("long.tif"));
        writeFaxTiff(path, pages);
        window->fnOpenImgFile(path);
        window->mnuToolsFlip_Click();
        return path;
    }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window = shownMainWindow();
};

} // namespace

// File, Save of an unchanged document writes nothing: not a photo coded again at another
// quality, not a fax of many pages, not a picture without loss.
TEST_F(SaveWorkTest, AnUnchangedDocumentIsNotWrittenAgain)
{
    const QString photo = scratchPath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(colourNoise(300, 200).save(photo, "JPEG", 95));
    const QString fax = scratchPath(QStringLiteral("fax.tif"));
    writeFaxTiff(fax, 3);
    const QString picture = scratchPath(QStringLiteral("picture.png"));
    ASSERT_TRUE(colourNoise(120, 90).save(picture, "PNG"));
    for (const QString &path : {photo, fax, picture}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = fileBytes(path);
        const timespec written = modifiedAt(path);
        window->fnOpenImgFile(path);
        ASSERT_FALSE(modVars.differsFromItsFile());

        EXPECT_TRUE(window->fnFileSave());
        EXPECT_TRUE(script.shown().empty());
        EXPECT_EQ(fileBytes(path), before);
        const timespec after = modifiedAt(path);
        EXPECT_TRUE(after.tv_sec == written.tv_sec && after.tv_nsec == written.tv_nsec) << "the file was not touched";
        ASSERT_TRUE(window->fnCloseFile(true));
    }
}

// After one edit of a long fax document, the save reads each page's directory once to copy
// the page, sets up each page's directory once to write it, and looks at no page's tags
// before (the checks take each page's depth from the one walk of the file's pages).
TEST_F(SaveWorkTest, ALongDocumentsSaveSetsUpEachPageOnceToReadAndOnceToWrite)
{
    constexpr int kPages = 60;
    const QString path = openEditedFax(kPages);
    waitForTheStripToRest(window->thumbnailStrip());

    const quint64 before = imaging::tiff::directoriesSetUp();
    ASSERT_TRUE(window->fnFileSave());
    const quint64 setUp = imaging::tiff::directoriesSetUp() - before;

    EXPECT_LE(setUp, quint64(2 * kPages + 8)) << "directories set up by the save";
    EXPECT_EQ(*imaging::pageCount(path), kPages);
}

// The file a long document is saved into is opened once, when it is made: no page opens it
// again.
TEST_F(SaveWorkTest, ALongDocumentsFileIsOpenedOnceForAllItsPages)
{
    constexpr int kPages = 40;
    const QString path = openEditedFax(kPages);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(scratchPath()).constData(), IN_OPEN), 0);

    ASSERT_TRUE(window->fnFileSave());

    int opens = 0;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->len > 0 && QByteArray(event->name).startsWith(".TEMPSAVE."))
                ++opens;
        }
    }
    ::close(watch);
    EXPECT_EQ(opens, 1) << "times the file being saved was opened";
    EXPECT_EQ(*imaging::pageCount(path), kPages);
}
