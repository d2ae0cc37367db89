#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "support/ScriptedDialogs.h"

#include <QDialog>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace dialogs;

TEST(DialogSeam, ScriptedAnswersAndRecordsWhatWasShown)
{
    ScriptedDialogs script;
    script.answerMessage(Answer::Cancel);
    script.answerText(std::nullopt);
    script.answerText(QStringLiteral("/tmp/a.tif"));

    EXPECT_EQ(askConfirmation("Image has been modified! Save changes?", Buttons::YesNoCancel), Answer::Cancel);
    EXPECT_FALSE(provider().inputBox("Please enter default text", "Stamp Annotation", "Received: ", nullptr).has_value());
    EXPECT_EQ(provider().openFile({"Select File To Open", {}, {}, {}}, nullptr), QStringLiteral("/tmp/a.tif"));

    ASSERT_EQ(script.shown().size(), 3u);
    const auto &box = script.shown()[0];
    EXPECT_EQ(box.text, "Image has been modified! Save changes?");
    EXPECT_EQ(box.title, "Confirmation");
    EXPECT_EQ(box.icon, Icon::Question);
    EXPECT_EQ(box.buttons, Buttons::YesNoCancel);
    EXPECT_EQ(script.shown()[1].defaultText, "Received: ");
}

TEST(DialogSeam, ModalWindowsAreDrivenByTheScript)
{
    ScriptedDialogs script;
    QDialog dialog;
    dialog.setObjectName("frmLogin");
    script.onModal([](QDialog *d) {
        d->setProperty("seen", true);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(provider().showModal(&dialog), QDialog::Accepted);
    EXPECT_TRUE(dialog.property("seen").toBool());
    EXPECT_EQ(script.shown().back().text, "frmLogin");
}

TEST(AppDirs, WorkingFilesLiveInTheUsersDataFolder)
{
    const QString dir = appdirs::workingDir();
    EXPECT_EQ(dir, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Sorvane");
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_EQ(appdirs::workingFile("DVL_WORKING.ACH"), dir + "/DVL_WORKING.ACH");
}
