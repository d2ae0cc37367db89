/*
 * Tests the scan-area options dialog against the SANE test backend. It checks that edge values are
 * cut to two decimals rather than rounded, and which values the dialog shows when it opens. It
 * also checks the message each box's check shows when the box is left, that Cancel leaves the
 * stored area alone, and reading and typing under a German locale. The fixture opens a scanner
 * session and sets the scan source before each test. A ScriptedDialogs object records every
 * message box and hands out queued answers. Tests that read the stored area back edit a box, emit
 * textEdited, call cmdOK_Click, then read through GetScanArea.
 */
#include "dialogs/frmScanOpts.h"
#include "platform/Registry.h"
#include "platform/scan/ScanControl.h"
#include "support/SaneTestBackend.h"
#include "support/ScriptedDialogs.h"
#include "support/UsersLocale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using dialogs::Answer;

namespace {

class ScannerOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test backend is chosen before the session opens. If opening fails, the test stops
        // there and prints the scanner's error string.
        useSaneTestBackend();
        ASSERT_TRUE(scanner.OpenSession().ok()) << scanner.ErrorString().toStdString();
        // If the setting cannot be written, the test stops before any dialog is built.
        ASSERT_TRUE(registry::setAppValue("ScanSource", "test:1").ok());
    }

    // Types text into a box as a user does and leaves it; returns what the check showed.
    QString typeAndLeave(frmScanOpts &d, QLineEdit *box, const QString &text)
    {
        // setText fires textChanged but not textEdited, so this only puts text in the box.
        box->setText(text);
        // Counting the messages first means only a message shown by this check is returned; an
        // empty string means the check passed silently.
        const size_t before = script.shownMessages().size();
        d.validateBox(box);
        return script.shownMessages().size() > before ? script.shownMessages().back().text : QString();
    }

    ScriptedDialogs script;
    ScanControl scanner;
};

} // namespace

TEST(ScanAreaFormat, CutsToTwoDecimals)
{
    // The cases show cutting, not rounding: 2.999 gives 2.99 and 0.1234 gives 0.12.
    const std::pair<float, const char *> cases[] = {
        {8.5f, "8.50"}, {11.f, "11.00"}, {0.1234f, "0.12"}, {2.999f, "2.99"}, {3.14159f, "3.14"}, {0.f, "0.00"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(frmScanOpts::fnFormat2Dec(value), QString::fromLatin1(text)) << value;
}

TEST_F(ScannerOptionsTest, ShowsTheTestScannersAreaAndKeepsWhatWasNotEdited)
{
    frmScanOpts d(scanner);
    // The test backend's area is 80 by 100 mm. In inches, 80 / 25.4 = 3.1496 is shown as 3.14 and
    // 100 / 25.4 = 3.937 as 3.93.
    EXPECT_EQ(d.txtLeft->text(), "0.00");
    EXPECT_EQ(d.txtTop->text(), "0.00");
    EXPECT_EQ(d.txtRight->text(), "3.14");
    EXPECT_EQ(d.txtBottom->text(), "3.93");
    EXPECT_TRUE(d.cmdOK->isEnabled());

    // Only the left edge is edited: the others keep their exact values, not 3.14 and 3.93.
    d.txtLeft->setText(QStringLiteral("0.5"));
    // setText does not emit textEdited, so it is emitted by hand to mark this box as edited by the
    // user.
    emit d.txtLeft->textEdited(d.txtLeft->text());
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(scanner.GetScanArea(left, top, right, bottom).ok());
    EXPECT_NEAR(left, 0.5, 1e-6);
    EXPECT_NEAR(top, 0, 1e-9);
    // Comparing with the exact 80 / 25.4, not 3.14, shows that an unedited box is not parsed back
    // from its two-decimal text.
    EXPECT_NEAR(right, 80 / 25.4, 1e-4);
    EXPECT_NEAR(bottom, 100 / 25.4, 1e-4);
}

TEST_F(ScannerOptionsTest, EachBoxIsCheckedWhenLeft)
{
    frmScanOpts d(scanner);
    // One OK answer for each of the six error messages expected below.
    for (int i = 0; i < 6; ++i)
        script.answerMessage(Answer::OK);
    EXPECT_EQ(typeAndLeave(d, d.txtTop, QStringLiteral("-1")), "Scan Area (Top) must be equal or greater than 0!");
    EXPECT_EQ(typeAndLeave(d, d.txtLeft, QStringLiteral("abc")), "Scan Area values must be numeric!");
    EXPECT_EQ(typeAndLeave(d, d.txtLeft, QStringLiteral("  1.5  ")), "");
    // The spaces around the number are trimmed from the box.
    EXPECT_EQ(d.txtLeft->text(), "1.5");
    d.txtRight->setText(QStringLiteral("5"));
    EXPECT_EQ(typeAndLeave(d, d.txtLeft, QStringLiteral("5")), "") << "equal edges pass";
    EXPECT_EQ(typeAndLeave(d, d.txtLeft, QStringLiteral("6")), "Scan Area (Left) must be less than Scan Area (Right)!");
    // The left box still holds 6 after its failed check, so a right edge of 5 fails against it.
    EXPECT_EQ(typeAndLeave(d, d.txtRight, QStringLiteral("5")), "Scan Area (Right) must be greater than Scan Area (Left)!");
    d.txtTop->setText(QStringLiteral("4"));
    EXPECT_EQ(typeAndLeave(d, d.txtBottom, QStringLiteral("3")), "Scan Area (Bottom) must be greater than Scan Area (Top)!");
    EXPECT_EQ(typeAndLeave(d, d.txtTop, QStringLiteral("9")), "Scan Area (Top) must be less than Scan Area (Bottom)!");
    d.txtTop->clear();
    EXPECT_FALSE(d.cmdOK->isEnabled()) << "an empty box disables OK";
    // With the top box empty, the bottom box passes on its own and nothing is compared across.
    EXPECT_EQ(typeAndLeave(d, d.txtBottom, QStringLiteral("3")), "") << "no cross check against an empty box";
    // The last message shown is the one from the top-against-bottom check above.
    EXPECT_EQ(script.shownMessages().back().title, "Error");
    EXPECT_EQ(script.shownMessages().back().icon, dialogs::Icon::Exclamation);
}

TEST_F(ScannerOptionsTest, CancelLeavesTheAreaAsItWas)
{
    {
        frmScanOpts d(scanner);
        d.txtRight->setText(QStringLiteral("1"));
        emit d.txtRight->textEdited(d.txtRight->text());
        // The inner scope destroys the dialog before the area is read back.
        d.reject();
    }
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(scanner.GetScanArea(left, top, right, bottom).ok());
    EXPECT_NEAR(right, 80 / 25.4, 1e-4);
}

TEST_F(ScannerOptionsTest, AGermanUserReadsAndTypesTheDecimalCommaAndAFullStop)
{
    // The locale guard is scoped to the test; the formatting below follows it.
    const UsersLocale german(UsersLocale::german());
    EXPECT_EQ(frmScanOpts::fnFormat2Dec(8.5f), "8,50");
    EXPECT_EQ(frmScanOpts::fnFormat2Dec(2.999f), "2,99");
    frmScanOpts d(scanner);
    EXPECT_EQ(d.txtLeft->text(), "0,00");
    EXPECT_EQ(d.txtRight->text(), "3,14");
    EXPECT_EQ(d.txtBottom->text(), "3,93");

    script.answerMessage(Answer::OK);
    EXPECT_EQ(typeAndLeave(d, d.txtLeft, QStringLiteral("0,5")), "");
    // A full stop is accepted as well as the comma.
    EXPECT_EQ(typeAndLeave(d, d.txtTop, QStringLiteral("0.25")), "");
    EXPECT_EQ(typeAndLeave(d, d.txtRight, QStringLiteral("0,4")), "Scan Area (Right) must be greater than Scan Area (Left)!")
        << "0,5 and 0,4 are compared as numbers";
    EXPECT_EQ(typeAndLeave(d, d.txtRight, QStringLiteral("2,75")), "");
    // The three boxes were typed with setText, so textEdited is emitted for each; the bottom box
    // stays unedited.
    for (QLineEdit *box : {d.txtLeft, d.txtTop, d.txtRight})
        emit box->textEdited(box->text());
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(scanner.GetScanArea(left, top, right, bottom).ok());
    EXPECT_NEAR(left, 0.5, 1e-6);
    EXPECT_NEAR(top, 0.25, 1e-6);
    EXPECT_NEAR(right, 2.75, 1e-6);
}
