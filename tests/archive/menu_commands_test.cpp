// The Archive menu's directory, index and batch items in the real main window.
#include "archive/ArchiveCommands.h"
#include "archive/ArchiveMessages.h"
#include "archive/ArchiveTimings.h"
#include "archive/frmArchRetrieve.h"
#include "archive/frmTCPIP.h"
#include "archive/frmArchVerify.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/ArchiveTestServer.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>

#include <gtest/gtest.h>

using dialogs::Answer;

TEST(ArchiveMenuItems, FollowTheArchiveRightAndRunTheirCommands)
{
    // Rights, login and paths are global and shared by every test in the process, so they are
    // reset first.
    resetSharedState();
    ScriptedDialogs script;
    frmImgClnt window;
    window.show();
    QApplication::processEvents();
    QMenu *menu = window.findChild<QMenu *>(QStringLiteral("mnuArchive"));
    ASSERT_TRUE(menu);
    const QStringList names = {"mnuArchIndexDir", "mnuArchBatchDir", "mnuArchIndex", "mnuArchVerify", "mnuArchBatch"};
    auto item = [&window](const QString &name) { return window.findChild<QAction *>(name); };

    // With a login but without the archive right, opening the menu disables all five items.
    window.setLoginPanelText(QStringLiteral("JDOE"));
    modVars.RightArchive = false;
    // The menu updates its items on aboutToShow, so emitting it is how the test opens the menu.
    emit menu->aboutToShow();
    for (const QString &name : names)
        EXPECT_FALSE(item(name)->isEnabled()) << name.toStdString();

    modVars.RightArchive = true;
    emit menu->aboutToShow();
    for (const QString &name : names)
        EXPECT_TRUE(item(name)->isEnabled()) << name.toStdString();

    // Index before the directories are known; then Verify Batch with a batch directory.
    script.answerMessage(Answer::OK);
    // Index is refused with a message while no index directory is known.
    item("mnuArchIndex")->trigger();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, archive::msg::kIndexDirNotSpecified);

    // An existing batch directory lets Verify Batch go on to its dialog.
    modVars.BatchDir = scratchPath(QStringLiteral("menu-batch"));
    QDir().mkpath(modVars.BatchDir);
    bool verifierShown = false;
    script.onModal([&verifierShown](QDialog *d) {
        verifierShown = qobject_cast<frmArchVerify *>(d) != nullptr;
        return driveModal(d, [d] { d->reject(); });
    });
    emit menu->aboutToShow();   // opening the menu again connects nothing twice
    item("mnuArchVerify")->trigger();
    EXPECT_TRUE(verifierShown);
    EXPECT_EQ(script.shownMessages().size(), 1u) << "no further message";
    // Shared state is put back for later tests.
    window.setLoginPanelText(QString());
    modVars.RightArchive = false;
}

// A retrieved record that the main window cannot open is given back to the server.
TEST(ArchiveMenuItems, ARetrievedRecordThatIsNoImageIsUnlocked)
{
    resetSharedState();
    // Timings are global; the test sets its own and restores them at the end.
    const ArchiveTimings saved = archiveTimings();
    archiveTimings() = ArchiveTimings{5, 5000, 5000, 30};
    ArchiveTestServer server;
    ASSERT_TRUE(server.listen());
    server.addDocument("A1", "P1", "P2", "this is no image");
    modTCP.RemoteHost = QStringLiteral("127.0.0.1");
    modTCP.RetPort = QString::number(server.retrievalPort());
    modTCP.AchPort = QString::number(server.archivePort());
    ScriptedDialogs script;
    frmImgClnt window;
    window.show();
    QApplication::processEvents();
    window.setLoginPanelText(QStringLiteral("JDOE"));
    modVars.RightRetrieve = true;
    modVars.RightArchive = true;

    // The first modal is the retrieve form, asked for record A1.
    script.onModal([](QDialog *d) {
        auto *dialog = qobject_cast<frmArchRetrieve *>(d);
        return driveModal(d, [dialog] {
            dialog->txtAchID->setText(QStringLiteral("A1"));
            dialog->cmdOK->click();
        });
    });
    script.onModal([](QDialog *d) { return driveModal(d); });   // the retrieve
    script.answerMessage(Answer::OK);                           // the file cannot be opened
    // The give-back runs in the TCP window, which this handler records.
    bool unlockShown = false;
    script.onModal([&unlockShown](QDialog *d) {
        unlockShown = qobject_cast<frmTCPIP *>(d) != nullptr;
        return driveModal(d);
    });
    window.mnuArchRetrieve_Click();

    EXPECT_TRUE(unlockShown);
    ASSERT_FALSE(server.requests().isEmpty());
    // The record was given back last, and the window holds no file, no record id and a Tag of
    // "False".
    EXPECT_EQ(server.requests().last(), "UNLOCK - A1");
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty());
    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_TRUE(modVars.AchID.isEmpty());
    EXPECT_EQ(window.Tag(), "False");
    window.setLoginPanelText(QString());
    modVars.RightArchive = false;
    archiveTimings() = saved;
}
