// The Archive menu's directory, index and batch items in the real main window.
#include "archive/ArchiveMessages.h"
#include "archive/frmArchVerify.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

using dialogs::Answer;

TEST(ArchiveMenuItems, FollowTheArchiveRightAndRunTheirCommands)
{
    resetSharedState();
    ScriptedDialogs script;
    frmImgClnt window;
    window.show();
    QApplication::processEvents();
    QMenu *menu = window.findChild<QMenu *>(QStringLiteral("mnuArchive"));
    ASSERT_TRUE(menu);
    const QStringList names = {"mnuArchIndexDir", "mnuArchBatchDir", "mnuArchIndex", "mnuArchVerify", "mnuArchBatch"};
    auto item = [&window](const QString &name) { return window.findChild<QAction *>(name); };

    window.setLoginPanelText(QStringLiteral("JDOE"));
    modVars.RightArchive = false;
    emit menu->aboutToShow();
    for (const QString &name : names)
        EXPECT_FALSE(item(name)->isEnabled()) << name.toStdString();

    modVars.RightArchive = true;
    emit menu->aboutToShow();
    for (const QString &name : names)
        EXPECT_TRUE(item(name)->isEnabled()) << name.toStdString();

    // Index before the directories are known; then Verify Batch with a batch directory.
    script.answerMessage(Answer::OK);
    item("mnuArchIndex")->trigger();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, archive::msg::kIndexDirNotSpecified);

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
    window.setLoginPanelText(QString());
    modVars.RightArchive = false;
}
