/*
 * Drives the retrieve dialog directly. Its labels and length limits come from the index details in
 * modVars, and OK is enabled by rules that depend on a mode read from the Archive ID box's colour.
 * On OK, the criteria are checked for commas and for characters the wire cannot carry before
 * anything reaches the test server. Each case sets modVars or queues a message answer in script,
 * then builds a fresh dialog.
 */
#include "ArchiveFixture.h"

#include "archive/ArchiveMessages.h"
#include "archive/WireText.h"
#include "archive/frmArchRetrieve.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace archive;
using dialogs::Answer;

class RetrieveDialog : public ArchiveFixture {};

TEST_F(RetrieveDialog, LabelsAndLengthsComeFromTheLogin)
{
    {
        // Without index details the labels fall back to "Parm 1" and "Parm 2". The Archive ID
        // takes 20 characters and each parameter 50.
        frmArchRetrieve plain(host, nullptr);
        EXPECT_EQ(plain.lblAchID->text(), "Archive ID :");
        EXPECT_EQ(plain.lblParm1->text(), "Parm 1 :");
        EXPECT_EQ(plain.lblParm2->text(), "Parm 2 :");
        EXPECT_EQ(plain.txtAchID->maxLength(), 20);
        EXPECT_EQ(plain.txtParm1->maxLength(), 50);
        EXPECT_EQ(plain.fraCriteria->title(), "Search Criteria");
    }
    modVars.Parm1Label = QStringLiteral("Case No");
    modVars.Parm1MaxLen = QStringLiteral("8");
    modVars.Parm2Label = QStringLiteral("Year");
    // An empty maximum length leaves the second box at 50, while "8" limits the first to eight
    // characters.
    modVars.Parm2MaxLen.clear();
    frmArchRetrieve d(host, nullptr);
    EXPECT_EQ(d.lblParm1->text(), "Case No :");
    EXPECT_EQ(d.lblParm2->text(), "Year :");
    EXPECT_EQ(d.txtParm1->maxLength(), 8);
    EXPECT_EQ(d.txtParm2->maxLength(), 50);
}

TEST_F(RetrieveDialog, OKFollowsTheMode)
{
    struct Case {
        bool commit;
        QString achId, parm1, parm2;
        bool enabled;
    };
    // In retrieve mode any non-blank box enables OK. In commit mode only a non-blank Archive ID
    // does, and boxes holding only spaces count as blank in both modes.
    const std::vector<Case> cases = {
        {false, "", "", "", false},     {false, "", "", "P2", true},   {false, " ", " ", " ", false},
        {false, "A1", "", "", true},    {true, "A1", "", "", true},    {true, "", "P1", "P2", false},
        {true, "  ", "P1", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.commit << '[' << c.achId.toStdString() << '|' << c.parm1.toStdString()
                                        << '|' << c.parm2.toStdString() << ']');
        frmArchRetrieve d(host, nullptr);
        // The mode is read from the Archive ID box's background, so setting the commit colour is
        // what makes isCommitMode true.
        d.setAchIdBackground(c.commit ? frmArchRetrieve::commitModeColour() : frmArchRetrieve::retrieveModeColour());
        EXPECT_EQ(d.isCommitMode(), c.commit);
        d.txtAchID->setText(c.achId);
        d.txtParm1->setText(c.parm1);
        d.txtParm2->setText(c.parm2);
        EXPECT_EQ(d.cmdOK->isEnabled(), c.enabled);
    }
}

TEST_F(RetrieveDialog, LeavingABoxTrimsAndUpperCases)
{
    frmArchRetrieve d(host, nullptr);
    d.txtParm1->setText(QStringLiteral("  case 12 "));
    // The focus-out event goes straight to the box, so no window has to be shown or focused for
    // the trim and upper-casing to run.
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(d.txtParm1, &event);
    EXPECT_EQ(d.txtParm1->text(), "CASE 12");
}

TEST_F(RetrieveDialog, CommasAreRefused)
{
    // A refusal names the box by its label, so the second box is refused as "Year" while the first
    // keeps "Parm 1".
    modVars.Parm2Label = QStringLiteral("Year");
    struct Case {
        // A pointer to member lets one loop put the comma into each box in turn.
        QLineEdit *frmArchRetrieve::*box;
        QString message;
    };
    const std::vector<Case> cases = {{&frmArchRetrieve::txtAchID, msg::commaRefused("Archive ID")},
                                     {&frmArchRetrieve::txtParm1, msg::commaRefused("Parm 1")},
                                     {&frmArchRetrieve::txtParm2, msg::commaRefused("Year")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        script.clear();
        script.answerMessage(Answer::OK);
        frmArchRetrieve d(host, nullptr);
        (d.*c.box)->setText(QStringLiteral("A,B"));
        d.cmdOK->click();
        EXPECT_EQ(messageTexts(), QStringList{c.message});
        EXPECT_EQ(d.result(), 0) << "the dialog stays open";
    }
    // No connection and an empty AchID show that every refusal came before any request.
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_TRUE(modVars.AchID.isEmpty());
}

// Criteria go on the wire one byte a character: what the wire cannot carry ("ДОК1é€Ł" would
// arrive as "???1É€?") and control characters (a line break would let a second request ride
// on the first) are refused, naming the field and the character, and nothing is sent.
TEST_F(RetrieveDialog, CriteriaTheWireCannotCarryAreRefusedBeforeAnythingIsSent)
{
    logIn();
    modTCP.TcpCommand = QStringLiteral("RETRIEVE");
    // The record is served, so a request that got through would show up as a connection.
    server.addDocument("A1", "P1", "P2", "x");
    struct Case {
        const char *what;
        QString achId;
        QString parm1;
        QString message;
    };
    const std::vector<Case> cases = {
        {"Cyrillic", QStringLiteral("ДОК1é€Ł"), {}, msg::wireCharacterRefused("Archive ID", "Д", "U+0414")},
        {"a second request", QStringLiteral("NL1\nUNLOCK - A1"), {}, msg::wireControlRefused("Archive ID", "U+000A")},
        {"a carriage return", QStringLiteral("A1"), QStringLiteral("X\r\n- Z"), msg::wireControlRefused("Parm 1", "U+000D")},
        {"a zero", QStringLiteral("A1"), QStringLiteral("X") + QChar(0) + QStringLiteral("Y"),
         msg::wireControlRefused("Parm 1", "U+0000")},
        {"a code the page leaves undefined", QStringLiteral("A1"), QString(QChar(0x81)),
         msg::wireControlRefused("Parm 1", "U+0081")},
        {"a Polish letter", QStringLiteral("A1"), QStringLiteral("Łódź"), msg::wireCharacterRefused("Parm 1", "Ł", "U+0141")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        script.answerMessage(Answer::OK);
        frmArchRetrieve d(host, nullptr);
        d.txtAchID->setText(c.achId);
        d.txtParm1->setText(c.parm1);
        d.cmdOK->click();
        EXPECT_EQ(messageTexts(), QStringList{c.message});
        EXPECT_EQ(d.result(), 0) << "the dialog stays open";
    }
    EXPECT_TRUE(server.connections().isEmpty()) << "nothing was sent";
    EXPECT_TRUE(modVars.AchID.isEmpty());
    // What the code page carries goes, byte for byte.
    const QByteArray wire = toWire(QStringLiteral("É€Šž"));
    // Each of the four characters is one byte in the page, and an empty result from wireRefusal
    // means the text passes.
    EXPECT_EQ(wire, QByteArray("\xC9\x80\x8A\x9E"));
    EXPECT_TRUE(wireRefusal(QStringLiteral("Archive ID"), QStringLiteral("É€Šž")).isEmpty());
}

// Index labels of any length from the login: shown shortened, whole in the tool tip, and the
// dialog stays within the screen with its OK on it.
TEST_F(RetrieveDialog, LongLabelsKeepTheDialogOnTheScreen)
{
    modVars.Parm1Label = QString(4000, QLatin1Char('L'));
    modVars.Parm2Label = QStringLiteral("Year");
    frmArchRetrieve d(host, nullptr);
    d.show();
    QApplication::processEvents();
    const QRect screen = d.screen()->availableGeometry();
    EXPECT_LE(d.width(), screen.width());
    // The right edge of OK, mapped into the dialog, must lie within the screen width so that OK
    // can still be clicked.
    EXPECT_LE(d.cmdOK->mapTo(&d, QPoint(d.cmdOK->width(), 0)).x(), screen.width());
    EXPECT_LT(d.lblParm1->sizeHint().width(), 400);
    EXPECT_EQ(d.lblParm1->toolTip(), modVars.Parm1Label);
    EXPECT_EQ(d.lblParm2->text(), "Year :");
    // A refusal names the field by its whole name.
    script.answerMessage(Answer::OK);
    d.txtAchID->setText(QStringLiteral("A1"));
    d.txtParm1->setText(QStringLiteral("Ж"));
    d.cmdOK->click();
    EXPECT_EQ(messageTexts(), QStringList{msg::wireCharacterRefused(modVars.Parm1Label, "Ж", "U+0416")});
}
