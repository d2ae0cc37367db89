/*
 * Tests for the directory chooser behind the Index Dir and Batch Dir commands: how stored settings
 * are loaded into the mode variables, and when Select writes them back. Each test queues the
 * chooser's handling with onChooser or script.onModal before calling the menu command, because the
 * chooser runs modally and only the queued callback can act inside it. The settings store is
 * shared across the process, so SetUp clears it and TearDown restores it. The tests check modVars,
 * registry::appValue and the queued message texts after each command returns.
 */
#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "archive/frmSelDir.h"
#include "platform/Registry.h"
#include "support/FullDisk.h"
#include "support/TestPaths.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace archive;
using dialogs::Answer;

// Two scratch directories stand in for stored settings; only indexDir holds a file, so the
// chooser's file list can be checked.
class Directories : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        logIn();
        // Clearing the store makes sure each test sees only the keys it sets itself.
        clearSettings();
        indexDir = scratchPath(QStringLiteral("stored-index"));
        batchDir = scratchPath(QStringLiteral("stored-batch"));
        QDir().mkpath(indexDir);
        QDir().mkpath(batchDir);
        writeFile(indexDir + "/scan1.tif", "x");
    }

    void TearDown() override
    {
        // Tests of one process share the settings store; leave it as found.
        restoreSettings();
        ArchiveFixture::TearDown();
    }

    // Scripts the chooser: check it, then Select (a path to go to first) or Cancel.
    void onChooser(const std::function<void(frmSelDir *)> &check, bool select, const QString &goTo = {})
    {
        // The callback is queued, and it runs only when the next modal dialog opens.
        script.onModal([=](QDialog *d) {
            auto *chooser = qobject_cast<frmSelDir *>(d);
            EXPECT_TRUE(chooser);
            // Rejecting a dialog of the wrong kind fails the test without leaving a modal loop
            // waiting for input.
            if (!chooser)
                return int(QDialog::Rejected);
            if (check)
                check(chooser);
            // The move to goTo happens inside the running dialog, just before the button press, so
            // Select takes that path.
            return driveModal(d, [=] {
                if (!goTo.isEmpty())
                    chooser->setDirPath(goTo);
                (select ? chooser->cmdSelect : chooser->cmdCancel)->click();
            });
        });
    }

    QString indexDir;
    QString batchDir;
};

// Stored values are not picked up at start: Index still refuses until each directory command has
// opened its chooser once.
TEST_F(Directories, StoredDirectoriesCountOnlyOnceTheirCommandHasOpened)
{
    registry::setAppValue(QStringLiteral("IndexDir"), indexDir);
    registry::setAppValue(QStringLiteral("BatchDir"), batchDir);

    script.answerMessage(Answer::OK);
    commands.mnuArchIndex_Click();
    EXPECT_EQ(messageTexts(), QStringList{msg::kIndexDirNotSpecified});

    onChooser(
        [this](frmSelDir *chooser) {
            EXPECT_EQ(chooser->windowTitle(), "   Select Index Directory");
            EXPECT_EQ(chooser->dirPath(), indexDir) << "starts at the stored directory";
            EXPECT_EQ(chooser->filePath(), indexDir);
            EXPECT_EQ(chooser->fleSel->count(), 1);
            EXPECT_EQ(chooser->fleSel->item(0)->text(), "scan1.tif");
        },
        false);
    commands.mnuArchIndexDir_Click();
    // The value comes from the store even though the chooser was cancelled.
    EXPECT_EQ(modVars.IndexDir, indexDir) << "cancelling still loads the stored directory";

    script.clear();
    script.answerMessage(Answer::OK);
    commands.mnuArchIndex_Click();
    EXPECT_EQ(messageTexts(), QStringList{msg::kBatchDirNotSpecified});

    // The check argument only confirms the title; the chooser is cancelled, which still loads
    // batchDir from the store.
    onChooser([](frmSelDir *chooser) { EXPECT_EQ(chooser->windowTitle(), "   Select Batch Directory"); }, false);
    commands.mnuArchBatchDir_Click();
    EXPECT_EQ(modVars.BatchDir, batchDir);
    // Both variables are now set, so Index opens its window without a message.
    commands.mnuArchIndex_Click();
    EXPECT_NE(commands.indexWindow(), nullptr);
}

// Selecting in one mode writes only that mode's variable and key; the other mode's variable and
// key stay as they were.
TEST_F(Directories, SelectStoresTheVariableAndTheSettingOfItsModeOnly)
{
    const QString chosen = scratchPath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    modVars.IndexDir = indexDir;
    onChooser({}, true, chosen);
    commands.mnuArchBatchDir_Click();
    EXPECT_EQ(modVars.BatchDir, chosen);
    EXPECT_EQ(registry::appValue(QStringLiteral("BatchDir")), chosen) << "the first Select creates the key";
    EXPECT_EQ(modVars.IndexDir, indexDir);
    // The index key is still empty after the batch Select, so the next index chooser falls back to
    // the variable.
    EXPECT_TRUE(registry::appValue(QStringLiteral("IndexDir")).isEmpty());

    // The chooser opens at modVars.IndexDir (indexDir), because no key has been stored for this
    // mode.
    onChooser([&](frmSelDir *chooser) { EXPECT_EQ(chooser->dirPath(), indexDir); }, true, chosen);
    commands.mnuArchIndexDir_Click();
    EXPECT_EQ(modVars.IndexDir, chosen);
    EXPECT_EQ(registry::appValue(QStringLiteral("IndexDir")), chosen);
    EXPECT_EQ(registry::appValue(QStringLiteral("BatchDir")), chosen);
}

// A directory chosen while the settings cannot be written is used, and the user is told it
// will not be there at the next start (nothing was said before).
TEST_F(Directories, ADirectoryThatCannotBeRememberedIsUsedAndSaidSo)
{
    const QString chosen = scratchPath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    // Filling the store first gives it content whose survival can be checked after the failed
    // write.
    registry::setAppValue(QStringLiteral("Login"), QString(100, QLatin1Char('L')));
    const qint64 storeSize = QFileInfo(registry::storePath()).size();
    onChooser({}, true, chosen);
    script.answerMessage(Answer::OK);
    {
        // The limit holds only inside this block. It allows five bytes beyond the present size,
        // too few for a new BatchDir entry, so writing the store fails with "File too large".
        const FileSizeLimit full(storeSize + 5);
        commands.mnuArchBatchDir_Click();
    }
    EXPECT_EQ(modVars.BatchDir, chosen);
    ASSERT_EQ(messageTexts(), QStringList{msg::twoLines(msg::kDirectoryNotRemembered,
                                                        "The file \"" + registry::storePath()
                                                            + "\" could not be written: File too large.")});
    EXPECT_EQ(script.shownMessages()[0].title, "Error");
    EXPECT_EQ(registry::appValue(QStringLiteral("Login")), QString(100, QLatin1Char('L'))) << "the store is whole";
    // The variable takes the new directory but the key stays unwritten: the failed write leaves
    // the old store in place.
    EXPECT_TRUE(registry::appValue(QStringLiteral("BatchDir")).isEmpty());
}

TEST_F(Directories, AStoredDirectoryThatWasDeletedIsForgotten)
{
    // The path is never created, so the stored value names a folder that does not exist.
    const QString gone = scratchPath(QStringLiteral("deleted-batch"));
    registry::setAppValue(QStringLiteral("BatchDir"), gone);
    onChooser({}, false);
    commands.mnuArchBatchDir_Click();
    EXPECT_TRUE(modVars.BatchDir.isEmpty());
    script.answerMessage(Answer::OK);
    commands.mnuArchBatch_Click();
    EXPECT_EQ(messageTexts(), QStringList{msg::kBatchDirNotSpecified});
}

TEST_F(Directories, AnotherDriveMovesTheListsToItsRoot)
{
    frmSelDir chooser;
    chooser.setDrive(indexDir);
    chooser.setDirPath(indexDir);
    ASSERT_EQ(chooser.dirPath(), indexDir);
    const int root = chooser.drvSel->findText(QDir::rootPath());
    ASSERT_GE(root, 0);
    // QComboBox emits no change for the index it already shows, so when the scratch folder's
    // volume is the root, another volume is selected first to make the move to root a real change.
    if (chooser.drvSel->currentIndex() == root) {
        // The scratch folder lies on the root volume: choose another volume and back.
        if (chooser.drvSel->count() < 2)
            GTEST_SKIP() << "only one volume here";
        chooser.drvSel->setCurrentIndex(root == 0 ? 1 : 0);
    }
    chooser.drvSel->setCurrentIndex(root);
    EXPECT_EQ(chooser.dirPath(), QDir::rootPath());
    EXPECT_EQ(chooser.filePath(), QDir::rootPath());
}

// The folder can be typed or pasted, as in every other folder window: Enter selects it. A
// path that names no folder is not taken.
TEST_F(Directories, AFolderCanBeTypedIntoThePathBox)
{
    const QString typed = scratchPath(QStringLiteral("typed batch"));
    QDir().mkpath(typed);
    writeFile(typed + "/inside.tif", "x");
    script.onModal([&typed](QDialog *d) {
        auto *chooser = qobject_cast<frmSelDir *>(d);
        auto *box = chooser ? chooser->findChild<QLineEdit *>(QStringLiteral("txtPath")) : nullptr;
        EXPECT_TRUE(box) << "a box to type the path into";
        if (!box)
            return int(QDialog::Rejected);
        d->show();   // keys reach the window as they do on screen
        return driveModal(d, [&] {
            const QString before = chooser->dirPath();
            // editingFinished on a path that does not exist must leave the chooser where it was.
            box->setText(typed + "/missing");
            emit box->editingFinished();
            EXPECT_EQ(chooser->dirPath(), before);
            box->clear();
            // The path is typed key by key and Return confirms it, as a user would, so the box's
            // key handling carries out Select.
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
        });
    });
    commands.mnuArchBatchDir_Click();
    EXPECT_EQ(modVars.BatchDir, typed);
    EXPECT_EQ(registry::appValue(QStringLiteral("BatchDir")), typed);
}

// A typed path that names no folder is not dropped in silence: Select says so and the
// chooser stays open with the path, to be put right.
TEST_F(Directories, ATypedFolderThatDoesNotExistIsRefusedAndTheChooserStaysOpen)
{
    const QString missing = scratchPath(QStringLiteral("no such folder"));
    modVars.BatchDir = batchDir;
    script.answerMessage(Answer::OK);
    script.onModal([&](QDialog *d) {
        auto *chooser = qobject_cast<frmSelDir *>(d);
        auto *box = chooser ? chooser->findChild<QLineEdit *>(QStringLiteral("txtPath")) : nullptr;
        EXPECT_TRUE(box);
        if (!box)
            return int(QDialog::Rejected);
        d->show();
        return driveModal(d, [&] {
            box->setFocus();
            box->clear();
            QTest::keyClicks(box, missing);
            // Return in the box acts as Select, so the refusal message is queued and answered
            // while the chooser is still running.
            QTest::keyClick(box, Qt::Key_Return);   // Enter: Select
            EXPECT_TRUE(d->isVisible()) << "the chooser stays open";
            EXPECT_EQ(box->text(), missing) << "with the path as typed";
            EXPECT_EQ(messageTexts(), QStringList{msg::twoLines(msg::kFolderDoesNotExist, missing)});
            // Cancel ends the modal loop; without it the command would not return.
            chooser->cmdCancel->click();
        });
    });
    commands.mnuArchBatchDir_Click();
    // A refused Select leaves the earlier batch directory in both the variable and the store.
    EXPECT_EQ(modVars.BatchDir, batchDir);
    EXPECT_NE(registry::appValue(QStringLiteral("BatchDir")), missing);
}
