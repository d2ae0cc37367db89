/*
 * Drives the album manager window through a GoogleTest fixture the way a user would. Each test
 * writes pictures and album files into a scratch folder, then opens or creates an album and
 * presses record-toolbar actions. It then reads back the records, labels, selection, the dialogs
 * shown and the bytes on disk. Answers to message and input boxes are queued in advance on a
 * ScriptedDialogs object, so the boxes raised during a press take them instead of waiting for a
 * person; a few tests switch to Qt's own dialogs and drive them from a timer or a modal hook. The
 * fixture shows a fresh window for each test, and press refuses a disabled button, so a test fails
 * wherever the window would not have let a user act.
 */
#include "collections/AlbumListModel.h"
#include "collections/frmAlbum.h"
#include "platform/view/ImageView.h"
#include "support/DocumentFixtures.h"
#include "support/ModalDriver.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedDialogs.h"
#include "support/NamedPipe.h"
#include "support/PeakMemory.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using dialogs::Answer;

// Lets GoogleTest print QString values in failure messages as their text, converted with
// toStdString, instead of as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

namespace {

// Expected exactly, character for character: "\r" is the line break inside the message, and the
// count of two must match the missing records of the test using it.
const QString kMissingTwo = "The 2 selected items no longer exist in the original path!\r"
                            "It is recommended that you delete these records from the current list!";
// Shown by Verify when no record's file is missing.
const QString kAllVerified = "All items have been successfully verified.\rThere are no errors.";

// Returns the marker text "<unreadable>" when the file cannot be opened, so a comparison with
// expected bytes fails with a visible value rather than comparing an empty array.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly truncates an existing file, so the bytes given become its whole content.
// A failed ASSERT here returns only from this helper, not from the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a new, shown album window and a ScriptedDialogs object that the window's dialogs
// read their answers from.
class AlbumManager : public ::testing::Test {
protected:
    // Runs before every test body, so the Pics folder exists before picture writes into it.
    void SetUp() override
    {
        QDir().mkpath(scratchPath("Pics"));
        window = std::make_unique<frmAlbum>();
        window->show();
        // Lets the show take effect, so the isVisible and geometry checks in the tests see a
        // laid-out window.
        QApplication::processEvents();
    }

    // A picture in Pics/ with a mixed-case name; returns its real path.
    QString picture(const QString &name)
    {
        // Any name ending in ".tif", in any case, gets a one-page fax TIFF; every other name gets
        // an 80 by 60 JPEG.
        const QString path = scratchPath("Pics/" + name);
        if (name.endsWith(".tif", Qt::CaseInsensitive))
            writeFaxTiff(path, 1);
        else
            writeJpeg(path, 80, 60);
        // The path keeps the name's own case. Tests upper-case it when they build album lines,
        // because the window stores paths in upper case.
        return path;
    }

    // An album file of the given records, opened in the window.
    void openAlbum(const QStringList &lines, const QString &name = "album.dvl")
    {
        // Records are joined with CRLF, and a trailing CRLF is added only when there is at least
        // one. For example, {"A, 1, "} becomes "A, 1, \r\n", while an empty list becomes a
        // zero-byte file.
        const QString path = scratchPath(name);
        writeBytes(path, (lines.join("\r\n") + (lines.isEmpty() ? "" : "\r\n")).toUtf8());
        // When the open fails, the ASSERT returns from this helper before albumPath is set, so
        // albumPath keeps its previous value.
        ASSERT_TRUE(window->fnOpenAlbum(path).ok());
        albumPath = path;
    }

    // Presses a record-toolbar button as a user would; a disabled one cannot be pressed.
    void press(const char *key)
    {
        // trigger runs the action's handler synchronously, so any dialog answers it needs must be
        // queued on the script before the call.
        QAction *button = window->tlbRecButton(key);
        ASSERT_NE(button, nullptr) << key;
        // A test that presses a button the user could not press fails here, instead of running a
        // handler the window had switched off.
        ASSERT_TRUE(button->isEnabled()) << key << " is disabled";
        button->trigger();
    }
    // Looks the action up by the same key press uses; unlike press, this does not check for a
    // missing action.
    bool enabled(const char *key) const { return window->tlbRecButton(key)->isEnabled(); }
    bool multiEnabled(const char *key) const { return window->tlbMultiButton(key)->isEnabled(); }
    // Counts the rows of the window's record model, not the rows shown, so it also holds in
    // thumbnail mode.
    int rows() const { return window->records()->rowCount(); }
    QString path(int row) const { return window->records()->record(row).path; }
    // Makes the row current and the only selection, then calls the window's click handler
    // directly, so the preview and toolbar state follow as they would after a mouse click.
    void choose(int row)
    {
        window->lsvAlbum()->selectionModel()->setCurrentIndex(window->records()->index(row, 0),
                                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window->lsvAlbum_Click();
    }
    // Finds the label by object name among all of the window's children.
    QString label(const char *name) const { return window->findChild<QLabel *>(name)->text(); }
    template <typename T>
    T *control(const char *name) const { return window->findChild<T *>(name); }

    // Declared before window, so it is destroyed after it: the window goes first, while the script
    // it answers from still exists.
    ScriptedDialogs script;
    std::unique_ptr<frmAlbum> window;
    // Set only by openAlbum after a successful open.
    QString albumPath;
};

} // namespace

// The three leading spaces of the title are part of the expected text. With no album open, every
// record button but New and Open is off, and list mode is the checked view.
TEST_F(AlbumManager, OpensWithoutAnAlbumOfferingOnlyNewAndOpen)
{
    EXPECT_EQ(window->windowTitle(), "   Manage Albums");
    EXPECT_TRUE(enabled("new"));
    EXPECT_TRUE(enabled("open"));
    for (const char *key : {"close", "save", "verify", "prev", "next", "search", "add", "delete", "all", "none", "up", "down"})
        EXPECT_FALSE(enabled(key)) << key;
    EXPECT_TRUE(window->tlbRecButton("list")->isChecked());
    EXPECT_EQ(window->tlbRecButton("thumbs")->toolTip(), "Thumb View");
    EXPECT_FALSE(window->vsTmb()->isVisible());
}

// The comma in "Fax, Old.tif" is what the refused add below needs.
TEST_F(AlbumManager, NewAddSaveWritesTheAlbumAndNamesTheWindow)
{
    const QString a = picture("Beach.jpg");
    const QString b = picture("Fax, Old.tif");
    press("new");
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - New File");
    EXPECT_FALSE(enabled("save"));

    // The first queued text answers the file chooser, and the OK answers the "Item added." message
    // that follows.
    script.answerText(a);
    script.answerMessage(Answer::OK);
    press("add");
    ASSERT_EQ(rows(), 1);
    // The record keeps the chosen path upper-cased and starts at page "1".
    EXPECT_EQ(path(0), a.toUpper());
    EXPECT_EQ(window->records()->record(0).page, "1");
    EXPECT_EQ(script.shownMessages().back().text, "Item added.");
    EXPECT_EQ(script.shown()[0].title, "Select File To Add");
    EXPECT_TRUE(window->AlbumModified());
    EXPECT_EQ(label("lblFileFormat"), "JPG , JIF Compliant JPEG") << "the added record is previewed";
    EXPECT_TRUE(control<QRadioButton>("optManual")->isChecked()) << "the first record turns the show options on";
    EXPECT_TRUE(control<QGroupBox>("fraTransition")->isEnabled());
    EXPECT_FALSE(enabled("close")) << "an unnamed album has nothing to close";

    // The same file again, in another case and with blanks: reported, not added, still marked.
    script.answerText("  " + a.toLower() + " ");
    script.answerMessage(Answer::OK);
    press("add");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(script.shownMessages().back().text, "Item is already in the list.");

    // A comma in the path would split the record when read back: refused with a message.
    script.answerText(b);
    script.answerMessage(Answer::OK);
    press("add");
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(script.shownMessages().back().text.startsWith("The path of this file holds a comma"));

    // An unnamed album asks for a file name. The saved line is the path, the page and an empty
    // remark, each separated by ", ", and ends in CRLF.
    const QString saved = scratchPath("Trip.dvl");
    script.answerText(saved);
    press("save");
    EXPECT_EQ(script.shown().back().title, "Save Album As");
    EXPECT_EQ(readBytes(saved), (a.toUpper() + ", 1, \r\n").toUtf8());
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - " + saved);
    EXPECT_FALSE(window->AlbumModified());
    EXPECT_TRUE(window->AlbumSaved());
    EXPECT_TRUE(enabled("close"));

    // A named album saves without asking.
    script.clear();
    press("save");
    EXPECT_TRUE(script.shown().empty());
}

// Saving onto an existing file: answering No to the overwrite question leaves the file's bytes
// alone and the album unnamed.
TEST_F(AlbumManager, SavingOverAnExistingFileAsksFirst)
{
    picture("A.jpg");
    const QString existing = scratchPath("taken.dvl");
    writeBytes(existing, "KEEP, 1, \r\n");
    press("new");
    script.answerText(scratchPath("Pics/A.jpg"));
    script.answerMessage(Answer::OK);
    press("add");
    script.answerText(existing);
    script.answerMessage(Answer::No);
    press("save");
    EXPECT_EQ(script.shownMessages().back().text, "A file already exists with the selected path and name!\rOverwrite?");
    EXPECT_EQ(readBytes(existing), "KEEP, 1, \r\n");
    EXPECT_TRUE(window->AlbumFileName().isEmpty());
    EXPECT_FALSE(window->AlbumSaved());
}

// A save that fails part way must leave the album file as it was and keep the unsaved edit in
// memory.
TEST_F(AlbumManager, ASaveOnAFullDiskSaysWhyAndKeepsTheOldFileAndTheChanges)
{
    const QString a = picture("A.jpg").toUpper();
    const QString b = picture("B.jpg").toUpper();
    openAlbum({a + ", 1, ", b + ", 1, "});
    const QByteArray old = readBytes(albumPath);
    const QString title = window->windowTitle();
    choose(0);
    // The double click reads this text as the new remark of the chosen record; the check at the
    // end shows it is stored upper-cased.
    script.answerText("a remark written on a full disk");
    window->lsvAlbum_DblClick();
    ASSERT_TRUE(window->AlbumModified());

    // Answers the error message the failed save shows.
    script.answerMessage(Answer::OK);
    {
        // The limit is held only for the save's block, so the reads and checks after it are not
        // affected.
        FileSizeLimit full(16);
        press("save");
    }
    const auto messages = script.shownMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    // The error text must carry the system's own description of EFBIG, the error a write beyond
    // the file size limit reports.
    EXPECT_TRUE(messages[0].text.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << messages[0].text.toStdString();
    EXPECT_EQ(readBytes(albumPath), old) << "the album on disk is left byte for byte";
    EXPECT_TRUE(window->AlbumModified());
    EXPECT_FALSE(window->AlbumSaved());
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(window->records()->record(0).remarks, "A REMARK WRITTEN ON A FULL DISK");
}

// If the first save of a new album fails, the album keeps no file name, so the next Save asks for
// one again.
TEST_F(AlbumManager, ANewAlbumWhoseFirstSaveFailsStaysUntitledSoSaveAsksAgain)
{
    press("new");
    script.answerText(picture("A.jpg"));
    script.answerMessage(Answer::OK);
    press("add");
    const QString first = scratchPath("first.dvl");
    script.answerText(first);
    // Answers the error message of the failed save.
    script.answerMessage(Answer::OK);
    {
        FileSizeLimit full(16);
        press("save");
    }
    EXPECT_EQ(script.shownMessages().back().title, "Error");
    EXPECT_TRUE(window->AlbumFileName().isEmpty());
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - New File");
    EXPECT_FALSE(window->AlbumSaved());
    // Passes when the file is absent or empty: a failed save may leave a zero-length file, but
    // never content.
    EXPECT_FALSE(QFile::exists(first) && QFileInfo(first).size() > 0) << "nothing was saved there";

    // Save asks for a place again, and the album is saved there.
    script.clear();
    const QString second = scratchPath("second.dvl");
    script.answerText(second);
    press("save");
    ASSERT_FALSE(script.shown().empty());
    EXPECT_EQ(script.shown().front().title, "Save Album As");
    EXPECT_EQ(readBytes(second), (scratchPath("Pics/A.jpg").toUpper() + ", 1, \r\n").toUtf8());
    EXPECT_EQ(window->AlbumFileName(), second);
    EXPECT_TRUE(window->AlbumSaved());
}

// Pics/two.jpg and GONE.JPG are never written, so two of the five records are missing and the open
// reports them in one Information message.
TEST_F(AlbumManager, OpeningReportsAndSelectsMissingFiles)
{
    const QString a = picture("One.jpg"), c = picture("Three.jpg"), e = picture("Five.jpg");
    const QString gone = scratchPath("Pics/GONE.JPG");
    script.answerMessage(Answer::OK);
    openAlbum({a.toUpper() + ", 1, FIRST", scratchPath("Pics/two.jpg").toUpper() + ", 1, ", c.toUpper() + ", 1, ",
               gone + ", 1, ", e.toUpper() + ", 1, LAST"});
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, kMissingTwo);
    EXPECT_EQ(script.shownMessages()[0].title, "Information");
    // Row 0 is selected because the open previews it. After Verify only the missing rows 1 and 3
    // stay selected, as the second check shows.
    EXPECT_EQ(window->selectedRows(), (QList<int>{0, 1, 3})) << "the missing ones, and the first record the mode previews";
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - " + albumPath);
    EXPECT_EQ(label("lblFileFormat"), "JPG , JIF Compliant JPEG") << "record 1 resolves to One.jpg";
    EXPECT_TRUE(window->lsvAlbum()->isVisible());
    EXPECT_FALSE(window->AlbumModified());

    script.answerMessage(Answer::OK);
    press("verify");
    EXPECT_EQ(script.shownMessages().back().text, kMissingTwo);
    EXPECT_EQ(window->selectedRows(), (QList<int>{1, 3}));
}

// An album line holding only a path, with no page or remark, opens as a record.
TEST_F(AlbumManager, VerifyReportsSuccessAndAnOpenFileFailureIsAnError)
{
    const QString a = picture("Ok.jpg");
    openAlbum({a.toUpper()});
    script.answerMessage(Answer::OK);
    press("verify");
    EXPECT_EQ(script.shownMessages().back().text, kAllVerified);

    script.clear();
    // A path under folders that do not exist, so the open fails with an Error message and leaves
    // the album already shown in place.
    script.answerText(scratchPath("no/such/folder/x.dvl"));
    script.answerMessage(Answer::OK);
    press("open");
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_EQ(rows(), 1) << "the album shown stays";
}

// Each way of leaving a modified album (New, Open, Close) first asks whether to save it, and the
// answer decides whether the album is kept.
TEST_F(AlbumManager, SaveQuestionGuardsNewOpenAndClose)
{
    picture("A.jpg");
    press("new");
    script.answerText(scratchPath("Pics/A.jpg"));
    script.answerMessage(Answer::OK);
    press("add");

    // Yes, then the save dialog cancelled: nothing changes.
    script.answerMessage(Answer::Yes);
    // std::nullopt stands for a cancelled save dialog; after Yes, that cancel still keeps the
    // album and its changes.
    script.answerText(std::nullopt);
    press("new");
    EXPECT_EQ(script.shownMessages().back().text, "New album has not been saved! Save album?");
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(window->AlbumModified());

    // Cancel on the save question stops the Open before any file is asked for.
    script.answerMessage(Answer::Cancel);
    press("open");
    EXPECT_EQ(rows(), 1);

    // No discards the unsaved album: the list empties and the show options are switched off again.
    script.answerMessage(Answer::No);
    press("new");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - New File");
    EXPECT_FALSE(window->AlbumModified());
    EXPECT_FALSE(control<QGroupBox>("fraTransition")->isEnabled());
    EXPECT_FALSE(control<QRadioButton>("optManual")->isChecked());

    // A named, unchanged album asks nothing; a changed one asks the other question.
    openAlbum({scratchPath("Pics/A.jpg").toUpper()});
    script.clear();
    press("new");
    EXPECT_TRUE(script.shownMessages().empty());
    // A named album made different from its file by a remark edit, so Close asks "Save Changes?"
    // instead of the new-album question.
    openAlbum({scratchPath("Pics/A.jpg").toUpper() + ", 1, X"});
    script.answerText(QString("note"));
    window->lsvAlbum_DblClick();
    script.answerMessage(Answer::Cancel);
    press("close");
    EXPECT_EQ(script.shownMessages().back().text, "Album has been modified! Save Changes?");
    EXPECT_EQ(rows(), 1);
    script.answerMessage(Answer::No);
    press("close");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(window->windowTitle(), "   Manage Albums");
    EXPECT_FALSE(enabled("add"));
    EXPECT_FALSE(enabled("close"));
}

// The form's own Close button and a window close both go through the save question; Cancel keeps
// the window shown, and No lets it close.
TEST_F(AlbumManager, ClosingTheWindowAsksAndCancelKeepsItOpen)
{
    picture("A.jpg");
    press("new");
    script.answerText(scratchPath("Pics/A.jpg"));
    script.answerMessage(Answer::OK);
    press("add");
    script.answerMessage(Answer::Cancel);
    window->findChild<QPushButton *>("cmdClose")->click();
    EXPECT_TRUE(window->isVisible());
    script.answerMessage(Answer::No);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(!window->magnifier() || !window->magnifier()->isVisible()) << "closing also closes a magnifier left open";
}

// Open selects row 0 for its preview, and Select adds row 2 without clearing it. Deleting with Yes
// therefore removes A and C and leaves B and D.
TEST_F(AlbumManager, DeleteRemovesTheSelectedRecordsAfterAsking)
{
    QStringList lines;
    for (const char *n : {"A.jpg", "B.jpg", "C.jpg", "D.jpg"})
        lines << picture(n).toUpper();
    openAlbum(lines);
    window->lsvAlbum()->selectionModel()->select(window->records()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // No to the confirmation deletes nothing.
    script.answerMessage(Answer::No);
    press("delete");
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(script.shownMessages().back().text, "Are you sure you want to delete the selected record(s)?");
    script.answerMessage(Answer::Yes);
    press("delete");
    ASSERT_EQ(rows(), 2);
    EXPECT_TRUE(path(0).endsWith("/B.JPG"));
    EXPECT_TRUE(path(1).endsWith("/D.JPG"));
    EXPECT_TRUE(window->AlbumModified());
    // After the delete, exactly one record is selected.
    EXPECT_EQ(window->selectedRows().size(), 1);

    // Selecting all and deleting empties a named album, which stays modified and still offers Save
    // and Close.
    press("all");
    script.answerMessage(Answer::Yes);
    press("delete");
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(window->AlbumModified()) << "a named album emptied still differs from its file";
    EXPECT_TRUE(enabled("save"));
    EXPECT_TRUE(enabled("close"));
    EXPECT_FALSE(enabled("delete"));
    EXPECT_FALSE(control<QGroupBox>("fraTransition")->isEnabled());
}

// Two copies of the program on one album: the other copy deletes REC2 and saves; this one
// deletes REC1 and saves. It asks first, since its save would bring REC2 back and lose the
// other copy's change: No (the answer Enter gives) keeps the other copy's album, Yes saves
// this one's with the permissions of the album as it was opened.
TEST_F(AlbumManager, ASaveOverAnAlbumAnotherCopySavedSinceAsksFirst)
{
    // Four TIFF records with page 1 and their own name as remark; the expected bytes below
    // upper-case whole lines, remarks included.
    QStringList lines;
    for (const char *n : {"REC1.tif", "REC2.tif", "REC3.tif", "REC4.tif"})
        lines << picture(n).toUpper() + ", 1, " + n;
    const QString path = scratchPath("album.dvl");
    writeBytes(path, (lines.join("\r\n") + "\r\n").toUtf8());
    ::chmod(QFile::encodeName(path).constData(), 0600);
    openAlbum(lines);
    // The other copy.
    const Result<AlbumRecords> theirs = AlbumFile::read(albumPath);
    ASSERT_TRUE(theirs.ok());
    AlbumRecords withoutSecond;
    for (size_t i = 0; i < theirs->size(); ++i)
        if (i != 1)
            withoutSecond.push_back((*theirs)[i]);
    ASSERT_TRUE(AlbumFile::write(albumPath, withoutSecond).ok());
    ::chmod(QFile::encodeName(albumPath).constData(), 0644);
    const QByteArray savedByTheOtherCopy = readBytes(albumPath);

    // Deleting REC1 in this window makes its copy differ from both the file it opened and the file
    // now on disk.
    choose(0);
    script.clear();
    script.answerMessage(Answer::Yes);
    press("delete");
    // Answers the question about the changed file; the first message shown is the delete
    // confirmation.
    script.answerMessage(Answer::No);
    press("save");
    const QString asked = QStringLiteral("The file \"%1\" has changed since you opened it: another file now stands under its "
                                         "name: another program, or another copy of Image Sorvane, may have saved it since."
                                         "\rThe save would write your album to \"%1\", in place of that file.\rDo you want to save "
                                         "anyway?").arg(albumPath);
    // Two messages in all: the delete confirmation, then the changed-file question, whose default
    // button is No.
    ASSERT_EQ(script.shownMessages().size(), 2u);
    EXPECT_EQ(script.shownMessages()[1].text.toStdString(), asked.toStdString());
    EXPECT_EQ(script.shownMessages()[1].byDefault, Answer::No);
    EXPECT_EQ(readBytes(albumPath), savedByTheOtherCopy) << "No keeps the other copy's album";
    EXPECT_TRUE(window->AlbumModified());

    script.answerMessage(Answer::Yes);
    press("save");
    // lines.mid(1) is REC2, REC3 and REC4: the Yes save writes this window's records, which brings
    // REC2 back.
    EXPECT_EQ(readBytes(albumPath), (lines.mid(1).join("\r\n").toUpper() + "\r\n").toUtf8());
    EXPECT_FALSE(window->AlbumModified());
    struct stat saved {};
    ASSERT_EQ(::stat(QFile::encodeName(albumPath).constData(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, 0600u) << "the permissions of the album opened";
    // Saved, the album is the file written: the next save asks nothing.
    script.clear();
    press("save");
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(AlbumManager, DeletingThousandsOfScatteredRecordsIsOneChangeOfTheList)
{
    // Every other record of 20,000 chosen: one pass over the records and one change of the
    // list, not one erase and one signal per record.
    constexpr int kRecords = 20000;
    QStringList lines;
    // Paths such as /GONE/IMG_00007.TIF, zero-padded to five digits, all missing, each with remark
    // R followed by the same number.
    for (int i = 0; i < kRecords; ++i)
        lines << QStringLiteral("/GONE/IMG_%1.TIF, 1, R%1").arg(i, 5, 10, QLatin1Char('0'));
    script.answerMessage(Answer::OK);   // the files are missing
    openAlbum(lines);
    QItemSelectionModel *selection = window->lsvAlbum()->selectionModel();
    selection->clearSelection();
    QItemSelection everyOther;
    // Selects every odd row, each as its own range over columns 0 to 2, giving 10,000 separate
    // ranges.
    for (int row = 1; row < kRecords; row += 2)
        everyOther.append(QItemSelectionRange(window->records()->index(row, 0), window->records()->index(row, 2)));
    selection->select(everyOther, QItemSelectionModel::Select);
    // NoUpdate moves the current index to row 1 without changing the selection just made.
    selection->setCurrentIndex(window->records()->index(1, 0), QItemSelectionModel::NoUpdate);

    // Counts every structural change the model reports, whether row removal, reset or layout
    // change; a single delete must raise exactly one.
    int changes = 0;
    const auto count = [&changes] { ++changes; };
    QObject::connect(window->records(), &QAbstractItemModel::rowsRemoved, window.get(), count);
    QObject::connect(window->records(), &QAbstractItemModel::modelReset, window.get(), count);
    QObject::connect(window->records(), &QAbstractItemModel::layoutChanged, window.get(), count);
    script.answerMessage(Answer::Yes);
    QElapsedTimer clock;
    clock.start();
    press("delete");
    const qint64 ms = clock.elapsed();
    ASSERT_EQ(rows(), kRecords / 2);
    EXPECT_EQ(changes, 1);
    EXPECT_LT(ms, 5000) << "grows with the records, not with their square";
    // Row r now holds the record that was at 2r. For example, row 4999 is IMG_09998 and the last
    // row, 9999, is IMG_19998.
    for (int row : {0, 1, 4999, kRecords / 2 - 1})
        EXPECT_EQ(path(row), QStringLiteral("/GONE/IMG_%1.TIF").arg(2 * row, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(window->records()->record(1).remarks, "R00002");
    EXPECT_EQ(window->selectedRows(), QList<int>{0}) << "the record before the chosen one is chosen, as with one";
    EXPECT_TRUE(window->AlbumModified());
}

// Removing the only record of an unnamed album leaves nothing that differs from a file, so Save
// and Close switch off and the preview clears.
TEST_F(AlbumManager, DeletingEveryRecordOfANewAlbumLeavesNothingToSave)
{
    picture("A.jpg");
    press("new");
    script.answerText(scratchPath("Pics/A.jpg"));
    script.answerMessage(Answer::OK);
    press("add");
    script.answerMessage(Answer::Yes);
    press("delete");
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(window->AlbumModified());
    EXPECT_FALSE(enabled("save"));
    EXPECT_FALSE(enabled("close"));
    EXPECT_EQ(label("lblFileFormat"), "");
}

// Five records P1 to P5 with pages 1 to 5 and remarks NOTE 1 to NOTE 5, so a move can be checked
// to carry all three fields.
TEST_F(AlbumManager, UpAndDownMoveTheChosenRecordWithItsPageAndRemarks)
{
    QStringList lines;
    for (int i = 1; i <= 5; ++i)
        lines << picture(QString("P%1.jpg").arg(i)).toUpper() + QString(", %1, NOTE %1").arg(i);
    openAlbum(lines);
    // P3 moves from row 2 up to row 1; two moves down then put it at row 3.
    choose(2);
    press("up");
    EXPECT_TRUE(path(1).endsWith("/P3.JPG"));
    EXPECT_EQ(window->records()->record(1).page, "3");
    EXPECT_EQ(window->records()->record(1).remarks, "NOTE 3");
    EXPECT_EQ(window->selectedItem(), 1);
    EXPECT_TRUE(window->AlbumModified());
    press("down");
    press("down");
    EXPECT_TRUE(path(3).endsWith("/P3.JPG"));

    // press asserts that the button is enabled, so Up stays enabled on the first row and Down on
    // the last; each leaves the record where it is.
    choose(0);
    press("up");
    EXPECT_TRUE(path(0).endsWith("/P1.JPG"));
    choose(4);
    press("down");
    EXPECT_TRUE(path(4).endsWith("/P5.JPG"));

    // With nothing selected, the preview clears, Up and Down switch off, and the multi-page Set
    // button is off too.
    press("none");
    EXPECT_TRUE(window->selectedRows().isEmpty());
    EXPECT_EQ(label("lblFileFormat"), "");
    EXPECT_FALSE(enabled("up"));
    EXPECT_FALSE(enabled("down"));
    EXPECT_FALSE(multiEnabled("set"));
    press("all");
    EXPECT_EQ(window->selectedRows().size(), 5);
}

// Entering the same remark again is no change; entering a new one trims and upper-cases it.
TEST_F(AlbumManager, RemarksAreEditedByDoubleClickAndCancelKeepsTheOldOne)
{
    openAlbum({picture("A.jpg").toUpper() + ", 1, OLD"});
    // The input box is asked with the current remark as its default text, as the checks below
    // show.
    script.answerText(QString("OLD"));
    window->lsvAlbum_DblClick();
    EXPECT_FALSE(window->AlbumModified()) << "the same remark is no change";
    EXPECT_EQ(script.shown().back().text, "Please add remarks: ");
    EXPECT_EQ(script.shown().back().title, "Remarks");
    EXPECT_EQ(script.shown().back().defaultText, "OLD");

    script.answerText(std::nullopt);
    window->lsvAlbum_DblClick();
    EXPECT_EQ(window->records()->record(0).remarks, "OLD") << "a cancelled edit keeps the remark";
    EXPECT_FALSE(window->AlbumModified());

    // The comma stays in the remark, which is unlike a path, where a comma is refused.
    script.answerText(QString("  beach, sunset  "));
    window->lsvAlbum_DblClick();
    EXPECT_EQ(window->records()->record(0).remarks, "BEACH, SUNSET");
    EXPECT_TRUE(window->AlbumModified());
}

// A remark longer than a line edit's default 32,767 characters, opened in the program's own
// input box and left as it was: OK keeps it whole and the album is not modified.
TEST_F(AlbumManager, AnUntouchedLongRemarkStaysWhole)
{
    const QString remark = QStringLiteral("REMARK ") + QString(40000, QLatin1Char('R')) + QStringLiteral(" END");
    openAlbum({picture("A.jpg").toUpper() + ", 1, " + remark});
    choose(0);
    // Accepts Qt's input box as soon as it is shown modally, leaving its text as it was given.
    const WhenModalShown<QInputDialog> accept([](QInputDialog *box) { box->accept(); });
    dialogs::setProvider(nullptr);   // Qt's own input box, as the user meets it
    window->lsvAlbum_DblClick();
    // Restored before the ASSERT, so a failing check cannot leave the later tests without the
    // script.
    dialogs::setProvider(&script);
    ASSERT_TRUE(accept.seen());
    EXPECT_EQ(window->records()->record(0).remarks, remark);
    EXPECT_FALSE(window->AlbumModified()) << "OK without a change is no change";
}

// Checking Sort with three or more records asks first. No leaves the box unchecked and the order
// as it was.
TEST_F(AlbumManager, SortingThreeOrMoreRecordsAsksFirst)
{
    openAlbum({picture("C.jpg").toUpper(), picture("A.jpg").toUpper(), picture("B.jpg").toUpper()});
    auto *sort = control<QCheckBox>("chkSort");
    script.answerMessage(Answer::No);
    sort->setChecked(true);
    EXPECT_FALSE(sort->isChecked());
    EXPECT_TRUE(path(0).endsWith("/C.JPG"));
    EXPECT_EQ(script.shownMessages().back().text,
              "Enabling the sort property will sort the current listing.\rThis cannot be undone. Do you want to continue?");

    // Yes sorts the list and switches off Up, since moving a record by hand has no meaning in a
    // sorted list.
    script.answerMessage(Answer::Yes);
    sort->setChecked(true);
    EXPECT_TRUE(path(0).endsWith("/A.JPG"));
    EXPECT_TRUE(path(2).endsWith("/C.JPG"));
    EXPECT_FALSE(enabled("up"));
    EXPECT_TRUE(window->AlbumModified());
    // Unchecking asks nothing and re-enables Up.
    sort->setChecked(false);
    EXPECT_TRUE(path(0).endsWith("/A.JPG")) << "unsorting keeps the order reached";
    EXPECT_TRUE(enabled("up"));
}

// A five-page fax TIFF whose record names page 3 opens with the preview on that page, and the
// page's mark confirms which page was drawn.
TEST_F(AlbumManager, PreviewPagesThroughAMultiPageFileAndSetsTheRecordsPage)
{
    const QString doc = scratchPath("Pics/Scan.tif");
    writeFaxTiff(doc, 5);
    openAlbum({doc.toUpper() + ", 3, "});
    EXPECT_EQ(window->ixPre()->PageNumber(), 3);
    EXPECT_EQ(faxPageMark(window->ixPre()->CopyImageHandle().image), 30);
    EXPECT_EQ(label("lblNumPages"), "5");
    EXPECT_EQ(label("lblBPP"), "1");
    EXPECT_EQ(label("lblFileSize"), QString::number(QFileInfo(doc).size()) + " bytes");
    EXPECT_TRUE(multiEnabled("prev"));
    EXPECT_TRUE(multiEnabled("next"));
    EXPECT_TRUE(multiEnabled("set"));
    // Two presses of Next go from page 3 to page 5; Next then switches off on the last page.
    window->tlbMultiButton("next")->trigger();
    window->tlbMultiButton("next")->trigger();
    EXPECT_EQ(window->ixPre()->PageNumber(), 5);
    EXPECT_FALSE(multiEnabled("next"));
    // Set writes the previewed page into the record as text and marks the album modified.
    window->tlbMultiButton("set")->trigger();
    EXPECT_EQ(window->records()->record(0).page, "5");
    EXPECT_TRUE(window->AlbumModified());
}

TEST_F(AlbumManager, ARecordWhoseFileIsMissingPreviewsNothing)
{
    script.answerMessage(Answer::OK);
    // A missing file with the page "X": the preview falls back to Unknown Format and 0 bytes, and
    // the multi-page buttons stay off.
    openAlbum({scratchPath("Pics/NONE.JPG") + ", X, "});
    EXPECT_EQ(label("lblFileFormat"), "Unknown Format");
    EXPECT_EQ(label("lblFileSize"), "0 bytes");
    EXPECT_EQ(label("lblNumPages"), "");
    EXPECT_FALSE(multiEnabled("prev"));
    EXPECT_FALSE(multiEnabled("next"));
    EXPECT_FALSE(multiEnabled("set"));
}

// Pages hold 48 list positions each. Page 1 covers records 1 to 48 minus the missing record 3,
// giving 47 cells; page 2 covers 49 to 96, giving 48 cells; page 3 covers 97 to 100, giving 4.
TEST_F(AlbumManager, ThumbnailPagesSkipMissingFilesAndMapCellsThroughOneTable)
{
    // 100 records; record 3 (list position 3) is missing.
    QStringList lines;
    const QString shared = picture("Same.jpg");
    for (int i = 1; i <= 100; ++i)
        lines << (i == 3 ? scratchPath("Pics/MISSING.JPG") : shared.toUpper()) + QString(", 1, R%1").arg(i);
    script.answerMessage(Answer::OK);
    openAlbum(lines);
    // Row 59 is record 60, which falls in cell 60 - 49 = 11 of page 2; that cell is framed and
    // shows the remark R60.
    choose(59);   // list position 60: page 2
    press("thumbs");
    EXPECT_EQ(window->ThumbPage(), 2);
    EXPECT_FALSE(window->lsvAlbum()->isVisible());
    EXPECT_EQ(window->ThumbCount(), 48);
    EXPECT_TRUE(enabled("prev"));
    EXPECT_TRUE(enabled("next"));
    // While thumbnails show, Add and the sort box are off.
    EXPECT_FALSE(enabled("add"));
    EXPECT_FALSE(control<QCheckBox>("chkSort")->isEnabled());
    // Captions are numbered by list position, not by cell, so page 2 starts at 49.
    EXPECT_EQ(window->lblTmb(0)->text(), " 49. SAME.JPG");
    EXPECT_EQ(window->ixTmb(11)->FrameStyle(), 3) << "the chosen record's cell is framed";
    EXPECT_EQ(window->ixTmb(11)->toolTip(), "R60");
    EXPECT_TRUE(window->vsTmb()->isVisible()) << "8 rows do not fit";

    press("prev");
    EXPECT_EQ(window->ThumbPage(), 1);
    EXPECT_FALSE(enabled("prev"));
    EXPECT_EQ(window->ThumbCount(), 47) << "the missing record takes no cell";
    EXPECT_EQ(window->lblTmb(1)->text(), " 2. SAME.JPG");
    EXPECT_EQ(window->lblTmb(2)->text(), " 4. SAME.JPG") << "numbers jump over the missing record";
    // Cell 2 of page 1 holds row 3 (record 4), because row 2 (record 3) takes no cell.
    EXPECT_EQ(window->thumbCellRecords().value(2), 3);
    EXPECT_EQ(window->vsTmb()->value(), 0) << "a record after the page scrolls nowhere";

    press("next");
    press("next");
    EXPECT_EQ(window->ThumbPage(), 3);
    EXPECT_EQ(window->ThumbCount(), 4);
    EXPECT_FALSE(enabled("next"));
    EXPECT_FALSE(window->vsTmb()->isVisible()) << "one row fits";

    // Back in the list, the page buttons switch off and Add switches on again.
    press("list");
    EXPECT_TRUE(window->lsvAlbum()->isVisible());
    EXPECT_FALSE(enabled("prev"));
    EXPECT_TRUE(enabled("add"));
}

// The first pass keeps the window's font (points 0.0 sets nothing); the second uses 14 points and
// returns to the list so that the thumbnails are laid out again.
TEST_F(AlbumManager, CaptionsShowWholeLettersAndEnoughOfALongNameWhateverTheFont)
{
    const QString shortName = picture("IMG_00000.jpg").toUpper();
    const QString longName = picture("IMG_20040815_HOLIDAY_AT_THE_BEACH_WITH_FAMILY.jpg").toUpper();
    openAlbum({shortName + ", 1, ", longName + ", 1, "});
    QFont large = window->font();
    for (const double points : {0.0, 14.0}) {
        if (points > 0) {
            large.setPointSizeF(points);
            window->setFont(large);   // a desktop with large fonts
            press("list");
        }
        press("thumbs");
        ASSERT_EQ(window->ThumbCount(), 2);
        for (int cell = 0; cell < 2; ++cell) {
            const QLabel *caption = window->lblTmb(cell);
            // Below the line too: an underscore is drawn under it.
            EXPECT_LE(QFontMetrics(caption->font()).height(), caption->contentsRect().height()) << points;
        }
        // The short name fits and is shown whole after its list number.
        EXPECT_EQ(window->lblTmb(0)->text(), " 1. IMG_00000.JPG") << points;
        const QString elided = window->lblTmb(1)->text();
        // The long name must be cut with a single ellipsis character (U+2026) yet keep its start
        // and its ".JPG" ending.
        ASSERT_TRUE(elided.startsWith(" 2. IMG_20") && elided.endsWith(".JPG") && elided.contains(QChar(0x2026)))
            << elided.toStdString();
        // Five characters are the " 2. " prefix and the ellipsis, so at least 14 characters of the
        // name itself must show.
        EXPECT_GE(elided.size() - 5, 14) << "enough of the name to tell it: " << elided.toStdString();
        // The tooltip carries the whole name, whatever the caption had to leave out.
        EXPECT_EQ(window->lblTmb(1)->toolTip(), " 2. " + QFileInfo(longName).fileName());
    }
}

TEST_F(AlbumManager, TheWheelOverTheThumbnailsScrollsThePane)
{
    QStringList lines;
    const QString shared = picture("Same.jpg").toUpper();
    // Forty cells need more rows than the pane shows, so the scroll bar is shown and the wheel has
    // room to move.
    for (int i = 1; i <= 40; ++i)
        lines << shared + ", 1, ";
    openAlbum(lines);
    press("thumbs");
    ASSERT_TRUE(window->vsTmb()->isVisible());
    ASSERT_EQ(window->vsTmb()->value(), 0);
    // A notch down over a thumbnail, then over a caption, then one up.
    for (QWidget *under : {static_cast<QWidget *>(window->ixTmb(0)), static_cast<QWidget *>(window->lblTmb(7))}) {
        const int before = window->vsTmb()->value();
        const QPointF at(under->width() / 2.0, under->height() / 2.0);
        // An angle delta of -120 on y is one notch down. The event goes straight to the widget
        // under the pointer, so the thumbnail and caption widgets themselves must pass it on to
        // the pane.
        QWheelEvent notch(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &notch);
        EXPECT_GT(window->vsTmb()->value(), before) << under->objectName().toStdString();
    }
    const int down = window->vsTmb()->value();
    const QPointF at(5, 5);
    // +120 is one notch up, sent over a thumbnail further down the pane.
    QWheelEvent up(at, window->ixTmb(12)->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->ixTmb(12), &up);
    EXPECT_LT(window->vsTmb()->value(), down);
    EXPECT_LT(window->picChild()->y(), 0) << "the canvas follows the bar";
}

// The first page spans rows 0 to 47, of which rows 10 to 47 are present: 38 cells. Row 39
// therefore lands in cell 39 - 10 = 29, while its list position alone would point to a later row.
TEST_F(AlbumManager, ScrollingToTheChosenRecordUsesItsCellNotItsListPosition)
{
    // Records 1..10 missing, then 40 present: the record at list position 40 sits in cell 29.
    QStringList lines;
    const QString shared = picture("Same.jpg");
    for (int i = 1; i <= 50; ++i)
        lines << (i <= 10 ? scratchPath(QString("Pics/GONE%1.JPG").arg(i)) : shared.toUpper());
    script.answerMessage(Answer::OK);
    openAlbum(lines);
    choose(39);
    press("thumbs");
    ASSERT_EQ(window->ThumbCount(), 38);
    const int cell = window->thumbCellRecords().indexOf(39);
    ASSERT_EQ(cell, 29);
    // The cell's caption is in sight: its bottom is within the viewport.
    const QLabel *caption = window->lblTmb(cell);
    // The caption's geometry is relative to the scrolled canvas, so adding the canvas's y offset
    // gives its position in the visible pane.
    const int bottomInViewport = caption->geometry().bottom() + window->picChild()->y();
    EXPECT_GT(window->vsTmb()->value(), 0);
    EXPECT_LE(bottomInViewport, window->picMain()->height());
    EXPECT_GE(caption->geometry().top() + window->picChild()->y(), 0);
}

// Holding the mouse on a cell frames it, previews its file and shows a magnifier over it until
// release.
TEST_F(AlbumManager, PressingACellPreviewsItAndShowsTheMagnifierUntilRelease)
{
    const QString tall = scratchPath("Pics/Tall.jpg");
    // A 40 by 90 JPEG: taller than wide, so the magnifier takes its portrait size.
    writeJpeg(tall, 40, 90);
    openAlbum({tall.toUpper(), picture("Wide.jpg").toUpper()});
    press("thumbs");
    ASSERT_EQ(window->ThumbCount(), 2);
    ImageView *cell = window->ixTmb(0);
    emit cell->MouseDown(0, 2, 0, 10, 10);
    frmMagWindow *magnifier = window->magnifier();
    ASSERT_TRUE(magnifier);
    EXPECT_TRUE(magnifier->isVisible());
    EXPECT_EQ(magnifier->edtMag()->ImageWidth(), 40);
    EXPECT_EQ(magnifier->edtMag()->ImageHeight(), 90);
    EXPECT_EQ(magnifier->size(), QSize(199, 260)) << "a portrait magnifier";
    // The magnifier's centre is within one pixel of the cell's centre across; the cell's global
    // rectangle comes from mapToGlobal of its origin.
    EXPECT_NEAR(magnifier->geometry().center().x(), QRect(cell->mapToGlobal(QPoint()), cell->size()).center().x(), 1);
    EXPECT_EQ(window->ixTmb(0)->FrameStyle(), 3);
    EXPECT_EQ(window->ixTmb(1)->FrameStyle(), 0);
    EXPECT_EQ(window->ixPre()->FileName(), tall);
    EXPECT_EQ(label("lblFileFormat"), "JPG , JIF Compliant JPEG");
    emit cell->MouseUp(0, 2, 0, 10, 10);
    EXPECT_FALSE(magnifier->isVisible());

    // Only two records exist, so cell 5 holds none and pressing it shows nothing.
    emit window->ixTmb(5)->MouseDown(5, 1, 0, 1, 1);
    EXPECT_FALSE(magnifier->isVisible()) << "an empty cell does nothing";
}

TEST_F(AlbumManager, AnEmptyAlbumShowsAnEmptyPane)
{
    // A zero-byte album opens with no records and no message, and its thumbnail pane has no cells,
    // scroll bar or page buttons.
    openAlbum({});
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(script.shownMessages().empty()) << "an empty album opens without a message";
    press("thumbs");
    EXPECT_EQ(window->ThumbCount(), 0);
    EXPECT_FALSE(window->vsTmb()->isVisible());
    EXPECT_FALSE(enabled("prev"));
    EXPECT_FALSE(enabled("next"));
}

TEST_F(AlbumManager, MovingThroughTheListWithTheKeysPreviewsTheRecordReached)
{
    // Two sizes of picture, so the preview's image height (60, then 90) tells which record is
    // previewed.
    const QString tall = scratchPath("Pics/Tall.jpg");
    writeJpeg(tall, 40, 90);
    openAlbum({picture("Wide.jpg").toUpper(), tall.toUpper()});
    EXPECT_EQ(window->ixPre()->ImageHeight(), 60);
    window->lsvAlbum()->setFocus();
    // The Down key alone changes the current row, with no click handler called, and the preview
    // must still follow.
    QTest::keyClick(window->lsvAlbum(), Qt::Key_Down);
    EXPECT_EQ(window->selectedItem(), 1);
    EXPECT_EQ(window->ixPre()->ImageHeight(), 90);
}

TEST_F(AlbumManager, TwentyFourCellsFitTheViewportAndTwentyFiveNeedTheScrollBar)
{
    const QString shared = picture("Same.jpg").toUpper();
    // Each count opens under its own file name. With everything selected, every cell is framed,
    // and the scroll bar appears only beyond 24 cells.
    for (int count : {6, 24, 25, 48}) {
        openAlbum(QStringList(count, shared), QString("a%1.dvl").arg(count));
        press("all");
        press("thumbs");
        EXPECT_EQ(window->ThumbCount(), count);
        EXPECT_EQ(window->vsTmb()->isVisible(), count > 24) << count;
        int framed = 0;
        for (int k = 0; k < count; ++k)
            framed += window->ixTmb(k)->FrameStyle() == 3;
        EXPECT_EQ(framed, count) << "every selected record's cell is framed";
        // Every count here fits on one 48-cell page, so there is no next page.
        EXPECT_FALSE(enabled("next")) << count;
        if (count == 48) {
            // 8 rows: (195 + 2155) x 8 + 280 twips against a viewport of 9910.
            EXPECT_EQ(window->vsTmb()->maximum(), 46);
        }
        press("list");
    }
}

TEST(AlbumMagnifier, PortraitImagesGetATallWindowOthersAWideOneCentredOnTheCell)
{
    // A standalone test with no album window: a 97 by 122 cell at (100, 200) inside a 400 by 400
    // owner stands in for a thumbnail.
    QWidget owner;
    owner.resize(400, 400);
    auto *cell = new QWidget(&owner);
    cell->setGeometry(100, 200, 97, 122);
    owner.show();
    frmMagWindow magnifier(&owner);
    const auto shownFor = [&](QSize picture) {
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::gray);
        magnifier.showOverCell(cell, rasterFromImage(image));
        return magnifier.geometry();
    };
    const QPoint centre = cell->mapToGlobal(cell->rect().center());
    const QRect tall = shownFor(QSize(40, 90));
    EXPECT_EQ(tall.size(), QSize(199, 260));
    EXPECT_NEAR(tall.center().x(), centre.x(), 1);
    EXPECT_NEAR(tall.center().y(), centre.y(), 1);
    // Only an image taller than wide gets the 199 by 260 window; a square one is treated as wide.
    EXPECT_EQ(shownFor(QSize(50, 50)).size(), QSize(260, 199)) << "a square image";
    EXPECT_EQ(shownFor(QSize(90, 40)).size(), QSize(260, 199));
}

TEST_F(AlbumManager, FilesThatCannotBeOpenedAreMissing)
{
    // Three entries that exist by name: a real JPEG, a symbolic link to a path that does not
    // exist, and a named pipe. The last two count as missing.
    const QString folder = scratchPath("Unopenable");
    QDir().mkpath(folder);
    const QString real = folder + "/Real.jpg";
    writeJpeg(real);
    ASSERT_EQ(::symlink("gone/away.jpg", QFile::encodeName(folder + "/Dangling.jpg").constData()), 0);
    NamedPipe pipe(folder + "/Pipe.jpg");
    script.answerMessage(Answer::OK);
    openAlbum({real.toUpper(), (folder + "/Dangling.jpg").toUpper(), (folder + "/Pipe.jpg").toUpper()}, "unopenable.dvl");
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(script.shownMessages()[0].text.startsWith("The 2 selected items no longer exist"));
    // Rows 1 and 2 are the missing ones; row 0 is selected because it is previewed.
    EXPECT_EQ(window->selectedRows(), (QList<int>{0, 1, 2}));

    script.answerMessage(Answer::OK);
    press("verify");
    EXPECT_TRUE(script.shownMessages().back().text.startsWith("The 2 selected items no longer exist"));
    EXPECT_EQ(window->selectedRows(), (QList<int>{1, 2}));

    // Choosing the pipe's record, or its thumbnail page, reads nothing from it.
    choose(2);
    EXPECT_EQ(label("lblFileFormat"), "Unknown Format");
    press("thumbs");
    // Only the real file gets a thumbnail cell.
    EXPECT_EQ(window->ThumbCount(), 1);
    EXPECT_FALSE(pipe.readerWaited());
}

TEST_F(AlbumManager, ThePreviewShowsAPageTheFileHas)
{
    // A three-page scan listed twice, at page 3 and at page 7, around a one-page photo.
    const QString folder = scratchPath("PreviewPages");
    QDir().mkpath(folder);
    const QString scan = folder + "/Scan.tif", photo = folder + "/Photo.jpg";
    writeFaxTiff(scan, 3);
    writeJpeg(photo, 300, 200);
    openAlbum({scan.toUpper() + ", 3, ", photo.toUpper() + ", 1, ", scan.toUpper() + ", 7, "}, "pages.dvl");
    EXPECT_EQ(window->ixPre()->PageNumber(), 3);

    // A press on a one-page file's thumbnail after page 3 of the scan: page 1 of the photo.
    press("thumbs");
    ASSERT_EQ(window->ThumbCount(), 3);
    // A press and release on the photo's cell must reset the page to 1, and its labels must
    // describe the photo rather than the scan previewed before.
    emit window->ixTmb(1)->MouseDown(1, 1, 0, 1, 1);
    emit window->ixTmb(1)->MouseUp(1, 1, 0, 1, 1);
    EXPECT_EQ(window->ixPre()->FileName(), photo);
    EXPECT_EQ(window->ixPre()->PageNumber(), 1);
    EXPECT_EQ(label("lblFileFormat"), "JPG , JIF Compliant JPEG");
    EXPECT_EQ(label("lblFileSize"), QString::number(QFileInfo(photo).size()) + " bytes");
    EXPECT_EQ(label("lblNumPages"), "1") << "not the scan's page count";
    EXPECT_EQ(label("lblBPP"), "24");

    // A record naming page 7 of a three-page file shows its last page.
    press("list");
    // The scan's record names page 7, which the file does not have, so the preview shows its last
    // page, 3; Prev is on and Next is off.
    choose(2);
    EXPECT_EQ(window->ixPre()->PageNumber(), 3);
    EXPECT_EQ(faxPageMark(window->ixPre()->CopyImageHandle().image), 30);
    EXPECT_TRUE(multiEnabled("prev"));
    EXPECT_FALSE(multiEnabled("next"));
    EXPECT_EQ(window->records()->record(2).page, "7") << "the record keeps its page until Set";
}

TEST_F(AlbumManager, ThePageColumnShowsAPageSuchAsAnExponentWhole)
{
    script.answerMessage(Answer::OK);   // the file is missing
    // The page field holds "-2.5E1", which is not a whole number; the file is missing, hence the
    // OK answer.
    openAlbum({"/X.TIF, -2.5E1, "}, "exponent.dvl");
    QTreeView *list = window->lsvAlbum();
    // The width needed is the text's advance plus, on each side, the style's focus frame margin
    // and one more pixel.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    EXPECT_GE(list->columnWidth(AlbumListModel::PageColumn), list->fontMetrics().horizontalAdvance("-2.5E1") + margins);
}

TEST_F(AlbumManager, SavingOverAnExistingAlbumAsksOnce)
{
    // Qt's own save dialog, driven as a user would: the file chosen exists already.
    const QString folder = scratchPath("AskOnce");
    QDir().mkpath(folder);
    const QString existing = folder + "/taken.dvl";
    writeBytes(existing, "KEEP, 1, \r\n");
    const QString photo = folder + "/A.jpg";
    writeJpeg(photo);
    press("new");
    script.answerText(photo);
    script.answerMessage(Answer::OK);
    press("add");

    // Without a provider, the window's dialogs are Qt's own; the timer below is what answers them.
    dialogs::setProvider(nullptr);
    QStringList questions;
    int choices = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    driver.setInterval(20);
    // Runs every 20 ms inside the nested event loops of the modal dialogs opened by the save, and
    // answers whichever one is active.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *active = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(active)) {
            questions << box->text();
            // Records every message box question and answers Yes where the box has that button;
            // the test expects exactly one question.
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(active)) {
            // Chosen again on each tick until the dialog takes it (it lists the folder
            // in the background); given up on after a while, so the test cannot hang.
            if (clock.elapsed() > 30000) {
                files->reject();
                return;
            }
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                return;
            ++choices;
            name->setText(existing);
            // Queued rather than called, so the dialog handles its accept after this slot returns,
            // within its own event loop.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        }
    });
    driver.start();
    // Blocks until the save and all its dialogs are done; the timer fires only inside those
    // dialogs' event loops.
    window->tlbRecButton("save")->trigger();
    driver.stop();
    dialogs::setProvider(&script);
    EXPECT_GT(choices, 0);
    EXPECT_EQ(questions, QStringList{"A file already exists with the selected path and name!\rOverwrite?"});
    EXPECT_EQ(readBytes(existing), (photo.toUpper() + ", 1, \r\n").toUtf8());
    EXPECT_TRUE(window->AlbumSaved());
}

TEST_F(AlbumManager, AFileFoundDamagedWhenItsCellIsDrawnTakesNoCell)
{
    const QString folder = scratchPath("DamagedCells");
    QDir().mkpath(folder);
    QStringList lines;
    for (int i = 1; i <= 4; ++i) {
        const QString path = folder + QString("/P%1.jpg").arg(i);
        writeJpeg(path);
        lines << path.toUpper();
    }
    // The second one's header names a JPEG; its picture is cut off where its data begins.
    QFile damaged(folder + "/P2.jpg");
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // indexOf finds the first occurrence; resizing to two bytes past it keeps the marker and drops
    // everything after it.
    const qsizetype scan = damaged.readAll().indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    damaged.resize(scan + 2);
    damaged.close();
    openAlbum(lines, "damaged-cells.dvl");
    choose(3);
    press("thumbs");
    QElapsedTimer clock;
    clock.start();
    // Cells are drawn after the page is built, so the test waits up to 10 s for the damaged file's
    // cell to drop out.
    while (window->ThumbCount() > 3 && clock.elapsed() < 10000)
        QTest::qWait(20);
    // Row 1 lost its cell: cells 0 to 2 now hold rows 0, 2 and 3, and captions keep list
    // numbering.
    EXPECT_EQ(window->thumbCellRecords(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(window->lblTmb(1)->text(), " 3. P3.JPG");
    EXPECT_EQ(window->lblTmb(2)->text(), " 4. P4.JPG");
    EXPECT_EQ(window->ixTmb(2)->FrameStyle(), 3) << "the chosen record's frame moved with its cell";
    // The fourth cell is unused after the drop and is hidden.
    EXPECT_FALSE(window->ixTmb(3)->isVisible());
}

TEST_F(AlbumManager, VerifyChecksOffTheWindowsThreadShowingHowFarItCame)
{
    // The check of a million records froze the window for seconds, with nothing to stop it.
    const QString a = picture("Ok.jpg");
    QStringList lines;
    // 10,000 records with one missing, at row 1.
    for (int i = 0; i < 10000; ++i)
        lines << (i == 1 ? scratchPath("Pics/GONE.JPG") : a.toUpper());
    script.answerMessage(Answer::OK);
    openAlbum(lines);
    script.clear();
    script.answerMessage(Answer::OK);
    press("verify");
    // A progress box is recorded by the script as kind "progress", carrying its total as
    // defaultText and its buttons.
    const auto progress = std::find_if(script.shown().cbegin(), script.shown().cend(),
                                       [](const ScriptedDialogs::Shown &s) { return s.kind == "progress"; });
    ASSERT_NE(progress, script.shown().cend()) << "a progress box";
    EXPECT_EQ(progress->defaultText, "10000") << "of every record";
    EXPECT_EQ(progress->buttons, dialogs::Buttons::OKCancel) << "with Cancel";
    EXPECT_EQ(script.shownMessages().back().text,
              "The 1 selected items no longer exist in the original path!\r"
              "It is recommended that you delete these records from the current list!");
    EXPECT_EQ(window->selectedRows(), QList<int>{1});

    // A short album is checked before any box could show: none is made.
    script.answerMessage(Answer::OK);
    openAlbum({a.toUpper(), scratchPath("Pics/GONE.JPG")}, "short.dvl");
    script.clear();
    script.answerMessage(Answer::OK);
    press("verify");
    // The only dialog shown is the result message, with no progress box before it.
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, "message");
}

TEST_F(AlbumManager, CancelStopsTheCheckAndSaysHowFarItCame)
{
    // Enough records that the check is still running when its progress is first shown.
    QStringList lines;
    // 300,000 records under folders that do not exist, spread over 1000 folder names, so every
    // record checked is missing.
    for (int i = 0; i < 300000; ++i)
        lines << scratchPath(QStringLiteral("Gone/%1/P%2.JPG").arg(i % 1000).arg(i)).toUpper();
    const QString path = scratchPath("long.dvl");
    writeBytes(path, (lines.join("\r\n") + "\r\n").toUtf8());
    script.answerMessage(Answer::OK);
    // Has the script cancel the progress box when it is first updated, so the check stops part
    // way.
    script.cancelProgressAt(1);
    ASSERT_TRUE(window->fnOpenAlbum(path).ok());
    ASSERT_EQ(rows(), 300000);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    const QString said = script.shownMessages()[0].text;
    // The message gives the number of records checked, then the number found missing; both are
    // captured and compared.
    const QRegularExpression stopped("^The check was stopped after (\\d+) of 300000 records\\.\\r"
                                     "The (\\d+) selected items no longer exist in the original path!\\r");
    const QRegularExpressionMatch match = stopped.match(said);
    ASSERT_TRUE(match.hasMatch()) << said.toStdString();
    const int checked = match.captured(1).toInt();
    EXPECT_GT(checked, 0);
    EXPECT_LT(checked, 300000);
    EXPECT_EQ(match.captured(2).toInt(), checked) << "every record checked is missing";
    EXPECT_EQ(window->selectedRows().size(), checked) << "those found are selected";
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - " + path) << "the album is open all the same";
}

TEST_F(AlbumManager, SortingCarriesTheSelectionAndTheCurrentRecordInBoundedMemory)
{
    // The sort carries the selection across itself, as ranges of rows, rather than have the
    // list keep a handle on each selected row while the rows move.
    AlbumRecords records;
    // Paths run from /PICS/199999.JPG down to /PICS/000000.JPG, so sorting reverses the list: the
    // record at row r goes to row 199999 - r.
    for (int i = 0; i < 200000; ++i)
        records.push_back(AlbumRecord{QStringLiteral("/PICS/%1.JPG").arg(199999 - i, 6, 10, QLatin1Char('0')), "1", ""});
    window->records()->setRecords(std::move(records));
    window->lsvAlbum()->selectAll();
    // The current row 5 holds 199994, which is where the current index must end up after the sort.
    window->lsvAlbum()->selectionModel()->setCurrentIndex(window->records()->index(5, 0), QItemSelectionModel::NoUpdate);
    script.answerMessage(Answer::Yes);
    const PeakMemory memory;
    control<QCheckBox>("chkSort")->setChecked(true);
    const double grown = memory.grownMb();
    EXPECT_EQ(path(0), "/PICS/000000.JPG");
    EXPECT_EQ(path(199999), "/PICS/199999.JPG");
    EXPECT_EQ(window->selectedRows().size(), 200000) << "every record stays selected";
    EXPECT_EQ(window->lsvAlbum()->selectionModel()->currentIndex().row(), 199994) << "the current record followed";
    // The memory bound is checked only when grownMb gives a non-negative figure.
    if (grown >= 0) {
        EXPECT_LT(grown, 30.0);
    }

    // Some selected: the same records stay selected in their new places.
    window->records()->setSorted(false);
    control<QCheckBox>("chkSort")->setChecked(false);
    window->records()->setRecords({AlbumRecord{"/C", "1", ""}, AlbumRecord{"/A", "1", ""}, AlbumRecord{"/B", "1", ""}});
    // The selection is C (row 0, current) and B (row 2); after sorting into A, B, C they sit at
    // rows 2 and 1, and the current index follows C to row 2.
    choose(0);
    window->lsvAlbum()->selectionModel()->select(window->records()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    script.answerMessage(Answer::Yes);
    control<QCheckBox>("chkSort")->setChecked(true);
    EXPECT_EQ(window->selectedRows(), (QList<int>{1, 2})) << "/B and /C";
    EXPECT_EQ(window->lsvAlbum()->selectionModel()->currentIndex().row(), 2);
}

// Opening one album after another lets go of the one shown before the next is read: a
// long album opened again takes no more memory than its first open. An open that fails
// brings back the album shown before, as its file holds it.
TEST_F(AlbumManager, EachOpenLetsGoOfTheAlbumShownBefore)
{
    QStringList lines;
    for (int i = 0; i < 200000; ++i)
        lines << QStringLiteral("/PICS/FOLDER/IMG_%1.JPG, 1, a remark").arg(i, 7, 10, QLatin1Char('0'));
    const QString first = scratchPath("first.dvl");
    const QString second = scratchPath("second.dvl");
    for (const QString &path : {first, second})
        writeBytes(path, (lines.join("\r\n") + "\r\n").toUtf8());
    std::vector<double> grown;
    // Opens first, then second, then first again, measuring peak growth around each open.
    for (const QString &path : {first, second, first}) {
        script.answerMessage(Answer::OK);   // the files are missing
        const PeakMemory memory;
        ASSERT_TRUE(window->fnOpenAlbum(path).ok());
        grown.push_back(memory.grownMb());
        EXPECT_EQ(window->records()->rowCount(), 200000);
    }
    // As with the sort test, the memory checks run only when a non-negative figure was measured.
    if (grown[0] >= 0) {
        EXPECT_GT(grown[0], 6.0) << "the first open takes the album's room";
        EXPECT_LT(grown[1], grown[0] / 2) << "the second finds the first's room free";
        EXPECT_LT(grown[2], grown[0] / 2);
    }

    script.answerMessage(Answer::OK);   // the album shown before comes back: its files are missing
    // A folder whose name ends in .dvl cannot be read as an album, so the open fails.
    ASSERT_TRUE(QDir().mkpath(scratchPath("a folder.dvl")));
    EXPECT_FALSE(window->fnOpenAlbum(scratchPath("a folder.dvl")).ok());
    // The album restored is the first file, the one shown last, read back again; its missing files
    // raise the message answered above.
    EXPECT_EQ(window->records()->rowCount(), 200000);
    EXPECT_EQ(window->records()->path(7), "/PICS/FOLDER/IMG_0000007.JPG");
    EXPECT_EQ(window->AlbumFileName(), first);
}

TEST_F(AlbumManager, AThumbnailsTooltipShowsTheStartOfALongRemark)
{
    // A remark of 64 MB was kept whole, as UTF-16, as the cell's tooltip.
    const QString remark(3'000'000, QLatin1Char('R'));
    openAlbum({picture("A.jpg").toUpper() + ", 1, " + remark});
    press("thumbs");
    ASSERT_EQ(window->ThumbCount(), 1);
    const QString tip = window->ixTmb(0)->toolTip();
    // At most 1001 characters. chopped(1) drops the tooltip's last character before comparing, so
    // the rest must be exactly the remark's start.
    EXPECT_LE(tip.size(), 1001);
    EXPECT_TRUE(remark.startsWith(tip.chopped(1)));
    EXPECT_EQ(window->records()->record(0).remarks.size(), remark.size()) << "the record keeps it whole";
}

TEST_F(AlbumManager, ANameTypedWithoutAnExtensionIsSavedAsAnAlbumFile)
{
    // Saved as typed, the album was never found again by Open Album, File, Search or the
    // desktop, which all know albums by ".dvl".
    const QString a = picture("A.jpg");
    press("new");
    script.answerText(a);
    script.answerMessage(Answer::OK);
    press("add");
    // A name typed with no extension gets ".dvl" added, and the added name is what is saved,
    // stored and shown in the title.
    const QString typed = scratchPath("Holiday");
    script.answerText(typed);
    press("save");
    EXPECT_TRUE(QFileInfo::exists(typed + ".dvl"));
    EXPECT_FALSE(QFileInfo::exists(typed));
    EXPECT_EQ(window->AlbumFileName(), typed + ".dvl");
    EXPECT_EQ(window->windowTitle(), "   Manage Albums - " + typed + ".dvl");

    // A name with an extension of its own keeps it; a "." in a folder's name is no extension.
    for (const QString &name : {scratchPath("Trip.2004.DVL"), scratchPath("list.txt")}) {
        press("new");
        script.answerText(a);
        script.answerMessage(Answer::OK);
        press("add");
        script.answerText(name);
        press("save");
        EXPECT_EQ(window->AlbumFileName(), name);
        EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    }
    QDir().mkpath(scratchPath("v1.5"));
    press("new");
    script.answerText(a);
    script.answerMessage(Answer::OK);
    press("add");
    // "v1.5" is a folder, and the file name "photos" has no extension, so the album becomes
    // photos.dvl.
    script.answerText(scratchPath("v1.5/photos"));
    press("save");
    EXPECT_EQ(window->AlbumFileName(), scratchPath("v1.5/photos.dvl"));

    // The question before writing over a file asks about the name the album takes.
    writeBytes(scratchPath("Taken.dvl"), "KEEP, 1, \r\n");
    press("new");
    script.answerText(a);
    script.answerMessage(Answer::OK);
    press("add");
    // Typed as "Taken", the name becomes Taken.dvl, which exists, so the overwrite question is
    // asked; No leaves that file's bytes as they were.
    script.answerText(scratchPath("Taken"));
    script.answerMessage(Answer::No);
    press("save");
    EXPECT_EQ(script.shownMessages().back().text, "A file already exists with the selected path and name!\rOverwrite?");
    EXPECT_EQ(readBytes(scratchPath("Taken.dvl")), "KEEP, 1, \r\n");
}
