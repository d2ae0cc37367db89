#include "platform/AppDirs.h"
#include "platform/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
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

namespace {

// What a message box showed, read while it was up, before OK was clicked.
struct ShownBox {
    bool seen = false;
    QRect box;            // global
    QRect okButton;       // global
    QRect screen;         // the screen's available area
    QString text;
    QString details;
};

// Shows text in the program's own (Qt's) message box and clicks OK as soon as it is up.
ShownBox showAndClickOK(const QString &text)
{
    ShownBox shown;
    const WhenModalShown<QMessageBox> clickOK([&](QMessageBox *box) {
        shown.seen = true;
        shown.box = QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        shown.okButton = ok ? QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()) : QRect();
        shown.screen = box->screen()->availableGeometry();
        shown.text = box->text();
        shown.details = box->detailedText();
        if (ok)
            ok->click();
        else
            box->reject();
    });
    showError(text);
    return shown;
}

} // namespace

// However long a message is, its box stays on the screen with its OK button, a long path
// keeps its start and its end, and the whole text is there under Show Details.
TEST(MessageBoxes, EveryBoxFitsTheScreenWithItsOKButton)
{
    const QString name = QString(246, QLatin1Char('b')) + QStringLiteral(".png");
    const QString path = QStringLiteral("/home/user/pictures/") + name;
    QString everyCharacter;   // the path put between every two characters of itself
    for (const QChar c : path)
        everyCharacter += c + path;
    QString words;
    while (words.size() < 300 * 1024)
        words += QStringLiteral("lorem ipsum dolor ");
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const struct {
        const char *what;
        QString text;
        bool shortened;
    } cases[] = {
        {"a short message", QStringLiteral("Image has been modified!\rSave changes?"), false},
        {"a 250-byte file name", "The file \"" + path + "\" could not be written: File too large.", true},
        {"a path between every character", "The file \"" + everyCharacter + "\" could not be written.", true},
        {"300 KB of words", words, true},
        {"3000 lines", lines.join(QLatin1Char('\r')), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ShownBox shown = showAndClickOK(c.text);
        ASSERT_TRUE(shown.seen);
        EXPECT_TRUE(shown.screen.contains(shown.box)) << "box " << shown.box.height() << " high";
        EXPECT_TRUE(shown.screen.contains(shown.okButton));
        if (!c.shortened) {
            EXPECT_EQ(shown.text, c.text);
            EXPECT_TRUE(shown.details.isEmpty());
            continue;
        }
        EXPECT_EQ(shown.details, QString(c.text).replace(QLatin1Char('\r'), QLatin1Char('\n')))
            << "the whole text is under Show Details";
        EXPECT_LT(shown.text.size(), 20000);
    }
    const ShownBox named = showAndClickOK(cases[1].text);
    EXPECT_TRUE(named.text.startsWith("The file \"/home/user/pictures/bbb")) << named.text.toStdString();
    EXPECT_TRUE(named.text.endsWith("bbb.png\" could not be written: File too large.")) << named.text.toStdString();
}

// An answer given to an input box comes back whole when the user changes nothing: a line
// edit keeps 32,767 characters unless told otherwise.
TEST(InputBoxes, ALongAnswerGivenComesBackWholeFromOK)
{
    const QString remark = QStringLiteral("REMARK ") + QString(40000, QLatin1Char('R')) + QStringLiteral(" END");
    QString shown;
    const WhenModalShown<QInputDialog> accept([&](QInputDialog *dialog) {
        shown = dialog->findChild<QLineEdit *>()->text();
        dialog->accept();
    });
    const std::optional<QString> answer = provider().inputBox(QStringLiteral("Please add remarks: "), QStringLiteral("Remarks"), remark, nullptr);
    EXPECT_EQ(shown.size(), remark.size()) << "the box shows the whole answer";
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), remark.size());
    EXPECT_EQ(*answer, remark);
}
