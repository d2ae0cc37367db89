#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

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

TEST(FileDialogs, OpenAndSaveShowAFoldersColumnsWithinTheScreen)
{
    struct Case { QSize available; QSize expected; };
    const Case cases[] = {
        {{1920, 1040}, {900, 600}},   // a common screen: room for every column
        {{1280, 984}, {900, 600}},
        {{800, 560}, {720, 504}},     // a small one: nine tenths of it
    };
    for (const Case &c : cases)
        EXPECT_EQ(dialogs::fileDialogSize(c.available), c.expected) << c.available.width();
    // What Qt's own file dialog asks for by itself cuts the columns of a folder.
    QFileDialog plain;
    plain.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_GT(dialogs::fileDialogSize({1920, 1040}).width(), plain.sizeHint().width());
}

// Work of unknown length (a scan) must hold every other command from its first moment: its
// box is up and modal at once. Work of known length still waits a moment before it shows.
TEST(ProgressBoxes, UnknownLengthShowsAModalBusyBoxAtOnce)
{
    QWidget owner;
    owner.show();
    {
        const std::unique_ptr<dialogs::Progress> busy = dialogs::provider().progress(QStringLiteral("Scanning..."), 0, &owner);
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(busy->setValue(3)) << "not cancelled";
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box goes with its progress";
    {
        const std::unique_ptr<dialogs::Progress> counted = dialogs::provider().progress(QStringLiteral("Saving..."), 10, &owner);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
