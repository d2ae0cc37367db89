// A save never replaces, unasked, what another program (or another copy of this one) put
// under the document's name since it was opened: the user is told what changed and where the
// save would go, No (the answer Enter gives) keeps what is on the disk, and Yes saves with the
// permissions of the file the user opened, never with those of the file found there.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

using dialogs::Answer;

namespace {

enum class Change { SavedByAnotherCopy, WrittenOverInPlace, LinkedElsewhere, MovedAway };

struct ChangeCase {
    const char *name;
    const char *file;   // the document: a TIFF of three pages, or a PNG page
    Change change;
};

mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class SaveOverAChangedFile : public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = shownMainWindow();
        path = folder.filePath(QString::fromLatin1(GetParam().file));
        if (path.endsWith(QLatin1String(".tif")))
            writeFaxTiff(path, 3);
        else
            ASSERT_TRUE(colourNoise(60, 40).save(path, "PNG"));
        ::chmod(QFile::encodeName(path).constData(), 0600);
    }

    // Does to the file under the document's name what the case names, as another program
    // does it; the file it puts there (if any) is readable and writable by everyone. Returns
    // where a save now goes.
    QString change()
    {
        const QString other = folder.filePath(QStringLiteral("other") + QFileInfo(path).fileName());
        ([&] {
            if (path.endsWith(QLatin1String(".tif")))
                writeFaxTiff(other, 2, 300, 200);
            else
                ASSERT_TRUE(colourNoise(30, 30).save(other, "PNG"));
        })();
        ::chmod(QFile::encodeName(other).constData(), 0666);
        switch (GetParam().change) {
        case Change::SavedByAnotherCopy:
            std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData());
            return path;
        case Change::WrittenOverInPlace:
            writeBytes(path, fileBytes(other));
            QFile::remove(other);
            return path;
        case Change::LinkedElsewhere:
            QFile::remove(path);
            QFile::link(other, path);
            return other;
        case Change::MovedAway:
            QFile::remove(other);
            QFile::rename(path, folder.filePath(QStringLiteral("moved")));
            return path;
        }
        return path;
    }

    QString question(const QString &goesTo) const
    {
        QString what;
        switch (GetParam().change) {
        case Change::SavedByAnotherCopy:
            what = QStringLiteral("another file now stands under its name: another program, or another copy of Image "
                                  "Sorvane, may have saved it since.\rThe save would write your document to \"%1\", in "
                                  "place of that file.").arg(goesTo);
            break;
        case Change::WrittenOverInPlace:
            what = QStringLiteral("it was written since, by another program or another copy of Image Sorvane. Saving now "
                                  "puts your document in place of what was written.");
            break;
        case Change::LinkedElsewhere:
            what = QStringLiteral("its name now leads to another file, \"%1\".\rThe save would write your document to "
                                  "\"%1\", in place of that file.").arg(goesTo);
            break;
        case Change::MovedAway:
            what = QStringLiteral("there is no longer a file under its name: it was moved, renamed or deleted.\rThe save "
                                  "would write your document to \"%1\" as a new file.").arg(goesTo);
            break;
        }
        return QStringLiteral("The file \"%1\" has changed since you opened it: %2\rDo you want to save anyway?").arg(path, what);
    }

    QTemporaryDir folder{scratchPath(QStringLiteral("changed-XXXXXX"))};
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    QString path;
};

} // namespace

TEST_P(SaveOverAChangedFile, AsksFirstNoKeepsTheDiskYesKeepsTheOpenedFilesPermissions)
{
    window->fnOpenImgFile(path);
    ASSERT_EQ(modVars.CurFileName, path);
    window->mnuToolsFlip_Click();
    const QString goesTo = change();
    const QByteArray found = fileBytes(goesTo);
    const QStringList entries = entriesOf(folder.path());

    script.answerMessage(Answer::No);
    EXPECT_FALSE(window->fnFileSave());
    ASSERT_EQ(script.shownMessages().size(), 1u);
    const auto asked = script.shownMessages()[0];
    EXPECT_EQ(asked.text.toStdString(), question(goesTo).toStdString());
    EXPECT_EQ(asked.title, "Confirmation");
    EXPECT_EQ(asked.buttons, dialogs::Buttons::YesNo);
    EXPECT_EQ(asked.byDefault, Answer::No) << "Enter keeps what is on the disk";
    EXPECT_EQ(fileBytes(goesTo), found) << "No writes nothing";
    EXPECT_EQ(entriesOf(folder.path()), entries);
    EXPECT_TRUE(modVars.ImageModified);

    script.clear();
    script.answerMessage(Answer::Yes);
    EXPECT_TRUE(window->fnFileSave());
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_NE(fileBytes(goesTo), found);
    EXPECT_EQ(modeOf(goesTo), 0600u) << "the permissions of the file opened, not of the one found";
    EXPECT_FALSE(modVars.ImageModified);
    if (GetParam().change == Change::LinkedElsewhere) {
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link stays a link";
    }

    // Saved, the document's file is the one written: the next save asks nothing.
    script.clear();
    window->mnuToolsFlip_Click();
    EXPECT_TRUE(window->fnFileSave());
    EXPECT_TRUE(script.shownMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryChange, SaveOverAChangedFile,
                         ::testing::Values(ChangeCase{"TiffSavedByAnotherCopy", "doc.tif", Change::SavedByAnotherCopy},
                                           ChangeCase{"PngSavedByAnotherCopy", "page.png", Change::SavedByAnotherCopy},
                                           ChangeCase{"PngWrittenOverInPlace", "page.png", Change::WrittenOverInPlace},
                                           ChangeCase{"TiffLinkedElsewhere", "doc.tif", Change::LinkedElsewhere},
                                           ChangeCase{"PngLinkedElsewhere", "page.png", Change::LinkedElsewhere},
                                           ChangeCase{"TiffMovedAway", "doc.tif", Change::MovedAway}),
                         [](const auto &info) { return std::string(info.param.name); });
