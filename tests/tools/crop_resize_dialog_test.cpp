/*
 * Tests the Crop & Resize dialog frmImgSize. It is built directly on main() with the command
 * "CROP" or "RESIZE", which picks the option it opens on, or opened from the Crop and Resize menus
 * with script.onModal driving it. The tests cover the opening state, keep-ratio rounding, the
 * messages from validateBox and cmdApply_Click, and the confirmation before enlarging. They also
 * cover cropping to the selection, auto crop and border crop, Defaults and Cancel, and applying
 * through real keyboard and mouse input sent by QTest. Messages are answered in advance through
 * script.answerMessage and counted through script.shownMessages.
 */
#include "tools/frmImgSize.h"

#include "ToolsFixture.h"
#include "support/ModalDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

namespace {

// Fixture that can swap in a white page whose width is exactly twice its height.
class CropResizeDialog : public ToolsFixture {
protected:
    // A page of 1000 x 500 pixels in the main view (aspect ratio 2).
    void useWidePage()
    {
        QImage page(1000, 500, QImage::Format_RGB32);
        page.fill(Qt::white);
        main().setImageHandle(rasterFromImage(page));
    }
};

} // namespace

TEST_F(CropResizeDialog, OpensOnAutoCropForCropAndOnResizeOtherwise)
{
    frmImgSize crop(main(), QStringLiteral("CROP"), {});
    EXPECT_EQ(crop.windowTitle(), QStringLiteral("   Crop & Resize"));
    EXPECT_TRUE(crop.optAutoCrop->isChecked());
    EXPECT_TRUE(crop.txtCropPct->isEnabled());
    EXPECT_FALSE(crop.txtWidth->isEnabled());
    // Crop to the current selection stays disabled until the page has a selection.
    EXPECT_FALSE(crop.optCropCurr->isEnabled()) << "no selection to crop to";
    EXPECT_EQ(crop.txtCropPct->text(), QStringLiteral("10"));
    EXPECT_EQ(crop.txtCPCropPct->text(), QStringLiteral("90"));
    EXPECT_EQ(crop.cmbCPType->currentText(), QStringLiteral("3 - White"));
    // The size boxes open on 96 by 64. The enlargement test finds 96 as the page's ImageWidth.
    EXPECT_EQ(crop.txtWidth->text(), QStringLiteral("96"));
    EXPECT_EQ(crop.txtHeight->text(), QStringLiteral("64"));
    EXPECT_TRUE(crop.chkKeepRatio->isChecked());
    EXPECT_TRUE(crop.cmdApply->isEnabled());

    frmImgSize resize(main(), QStringLiteral("RESIZE"), {});
    EXPECT_TRUE(resize.optResize->isChecked());
    EXPECT_TRUE(resize.txtWidth->isEnabled());
    EXPECT_FALSE(resize.txtCropPct->isEnabled());
}

TEST_F(CropResizeDialog, KeepRatioRoundsHalvesToEven)
{
    useWidePage();
    frmImgSize dialog(main(), QStringLiteral("RESIZE"), {});
    // A 1000×500 page gives a ratio of exactly 2.0.
    EXPECT_DOUBLE_EQ(dialog.aspectRatio(), 2.0);
    // A width of 801 gives 801 / 2 = 400.5, and the half rounds to the even 400. A height of 300
    // then gives a width of 600.
    dialog.txtWidth->setText(QStringLiteral("801"));
    // validateBox is the check that runs on leaving a box. With keep-ratio on, it is also what
    // rewrites the partner box.
    EXPECT_TRUE(dialog.validateBox(dialog.txtWidth));
    EXPECT_EQ(dialog.txtHeight->text(), QStringLiteral("400"));
    dialog.txtHeight->setText(QStringLiteral("300"));
    EXPECT_TRUE(dialog.validateBox(dialog.txtHeight));
    EXPECT_EQ(dialog.txtWidth->text(), QStringLiteral("600"));
    dialog.chkKeepRatio->setChecked(false);
    dialog.txtWidth->setText(QStringLiteral("100"));
    EXPECT_TRUE(dialog.validateBox(dialog.txtWidth));
    EXPECT_EQ(dialog.txtHeight->text(), QStringLiteral("300")) << "independent without keep-ratio";
}

TEST_F(CropResizeDialog, BoxesRefuseWhatTheyCannotTakeWithTheirMessages)
{
    // The page is 101 wide, so half its width is 50.5. A border of 51 is refused and 50 passes.
    QImage page(101, 64, QImage::Format_RGB32);
    page.fill(Qt::white);
    main().setImageHandle(rasterFromImage(page));
    frmImgSize dialog(main(), QStringLiteral("CROP"), {});
    // A crop percentage of 0 disables Apply at once, and 100 enables it again.
    dialog.txtCropPct->setText(QStringLiteral("0"));
    EXPECT_FALSE(dialog.cmdApply->isEnabled());
    dialog.txtCropPct->setText(QStringLiteral("100"));
    EXPECT_TRUE(dialog.cmdApply->isEnabled());
    struct Case {
        QLineEdit *box;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {dialog.txtCropPct, "101", "Crop Percentage values must be between 1 and 100!"},
        {dialog.txtCropPct, "x", "Crop Percentage values must be numeric!"},
        {dialog.txtBdrX, "51", "Border X values must be greater than 1 and \rless than half of image width!"},
        {dialog.txtBdrX, "-1", "Border X values must be greater than 1 and \rless than half of image width!"},
        {dialog.txtBdrY, "q", "Border Y values must be numeric!"},
        {dialog.txtWidth, "0", "Width values must be greater than 0!"},
        {dialog.txtHeight, "1e9", "Height values must be 32767 or less!"},
    };
    for (const Case &c : cases) {
        // Clearing first makes shownMessages hold only this case's message, so the count of one
        // and the index 0 refer to it.
        script.clear();
        c.box->setText(QString::fromLatin1(c.text));
        script.answerMessage(dialogs::Answer::OK);
        EXPECT_FALSE(dialog.validateBox(c.box)) << c.text;
        ASSERT_EQ(script.shownMessages().size(), 1u);
        EXPECT_EQ(script.shownMessages()[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(script.shownMessages()[0].title, QStringLiteral("Error"));
    }
    dialog.txtBdrX->setText(QStringLiteral("50"));
    EXPECT_TRUE(dialog.validateBox(dialog.txtBdrX));
    dialog.txtCropPct->setText(QStringLiteral(""));
    EXPECT_TRUE(dialog.validateBox(dialog.txtCropPct)) << "an empty box passes on leaving";

    // Apply checks the boxes again and refuses the empty one.
    script.clear();
    script.answerMessage(dialogs::Answer::OK);
    dialog.txtBdrX->setText(QStringLiteral("5"));
    // Apply is enabled by hand, so cmdApply_Click runs its own checks whatever state the button
    // was in. It refuses the empty percentage, and the width stays 101.
    dialog.cmdApply->setEnabled(true);
    dialog.cmdApply_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, QStringLiteral("Crop Percentage values must be numeric!"));
    EXPECT_EQ(main().ImageWidth(), 101);
}

// A width of 200 is above the page's 96, so Apply asks for confirmation first. Answering No leaves
// result 0, the page and the flags unchanged.
TEST_F(CropResizeDialog, EnlargingAsksFirstAndNoLeavesTheDialogOpen)
{
    frmImgSize dialog(main(), QStringLiteral("RESIZE"), {});
    dialog.chkKeepRatio->setChecked(false);
    dialog.txtWidth->setText(QStringLiteral("200"));
    dialog.txtHeight->setText(QStringLiteral("200"));
    script.answerMessage(dialogs::Answer::No);
    dialog.cmdApply_Click();
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text,
              QStringLiteral("Large values for width may require a long time to process.\rDo you want to continue?"));
    EXPECT_EQ(script.shownMessages()[0].title, QStringLiteral("Confirmation"));
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_EQ(main().ImageWidth(), 96);

    // With the width back at 96, only the height is enlarged and the question names height. Yes
    // applies 96 by 200 and sets both flags.
    dialog.txtWidth->setText(QStringLiteral("96"));
    script.answerMessage(dialogs::Answer::Yes);
    dialog.cmdApply_Click();
    EXPECT_EQ(script.shownMessages().back().text,
              QStringLiteral("Large values for height may require a long time to process.\rDo you want to continue?"));
    EXPECT_EQ(main().ImageWidth(), 96);
    EXPECT_EQ(main().ImageHeight(), 200);
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
}

// Cropping to the (30, 10, 40, 20) selection through the menu gives exactly that region of the
// original. It clears the selection, and Edit > Undo restores the page.
TEST_F(CropResizeDialog, CropToTheSelectionThroughTheMenuCropsExactlyAndUndoes)
{
    main().setSelection(QRect(30, 10, 40, 20));
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgSize *>(d);
        EXPECT_TRUE(dialog->optCropCurr->isEnabled());
        return driveModal(d, [dialog] {
            dialog->optCropCurr->click();
            dialog->cmdApply->click();
        });
    });
    window->mnuToolsCrop_Click();
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("CROP"));
    EXPECT_EQ(shown(), original.copy(30, 10, 40, 20));
    EXPECT_EQ(main().SelectionWidth(), 0);
    EXPECT_TRUE(modVars.ImageModified);
    window->mnuEditUndo_Click();
    EXPECT_EQ(shown(), original);
}

TEST_F(CropResizeDialog, AutoCropAndCropBorderTrimTheWhiteAround)
{
    // A black 30×30 square at x 30–59 and y 20–49 sits on a 100×80 white page.
    QImage page(100, 80, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (int y = 20; y < 50; ++y)
        for (int x = 30; x < 60; ++x)
            page.setPixel(x, y, qRgb(0, 0, 0));
    main().setImageHandle(rasterFromImage(page));
    {
        // Each dialog lives in its own block, so it is destroyed before the undo and the next
        // dialog.
        frmImgSize dialog(main(), QStringLiteral("CROP"), {});
        dialog.txtBdrX->setText(QStringLiteral("5"));
        dialog.txtBdrY->setText(QStringLiteral("2"));
        dialog.cmdApply_Click();
        // Auto crop keeps the square plus the borders: 30 + 2 × 5 = 40 wide and 30 + 2 × 2 = 34
        // high.
        EXPECT_EQ(main().ImageWidth(), 40);
        EXPECT_EQ(main().ImageHeight(), 34);
    }
    main().Undo();
    {
        frmImgSize dialog(main(), QStringLiteral("CROP"), {});
        dialog.optCropBorder->click();
        dialog.cmdApply_Click();
        // Crop border trims the white down to exactly the 30×30 square.
        EXPECT_EQ(main().ImageWidth(), 30);
        EXPECT_EQ(main().ImageHeight(), 30);
    }
}

TEST_F(CropResizeDialog, CancelAndDefaults)
{
    // Defaults resets the width box to 96 and the crop box to 10 but keeps Resize chosen. Cancel
    // after a new edit then leaves the page and both flags untouched.
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgSize *>(d);
        dialog->txtWidth->setText(QStringLiteral("10"));
        dialog->txtCropPct->setText(QStringLiteral("55"));
        dialog->cmdDefaults->click();
        EXPECT_EQ(dialog->txtWidth->text(), QStringLiteral("96"));
        EXPECT_EQ(dialog->txtCropPct->text(), QStringLiteral("10"));
        EXPECT_TRUE(dialog->optResize->isChecked()) << "Defaults keeps the chosen option";
        dialog->txtWidth->setText(QStringLiteral("10"));
        return driveModal(d, [dialog] { dialog->cmdCancel->click(); });
    });
    window->mnuToolsResize_Click();
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
}

// Starts on a 1000×500 page with the focus in the width box. Typing 500 and pressing Return
// accepts the dialog, and the ratio of 2 gives a height of 250 with no message.
TEST_F(CropResizeDialog, EnterAppliesWhatWasTyped)
{
    useWidePage();
    frmImgSize dialog(main(), QStringLiteral("RESIZE"), {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(dialog.focusWidget(), dialog.txtWidth);
    QTest::keyClicks(dialog.txtWidth, QStringLiteral("500"));
    QTest::keyClick(dialog.txtWidth, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(main().ImageWidth(), 500);
    EXPECT_EQ(main().ImageHeight(), 250) << "the typed width keeps the aspect ratio, as leaving the box does";
    EXPECT_TRUE(script.shownMessages().empty());
}

// A resize to 48 by 32 through the menu clears the earlier (20, 10, 50, 30) selection.
TEST_F(CropResizeDialog, ResizeThroughTheMenuLeavesNoSelectionOffThePage)
{
    main().setSelection(QRect(20, 10, 50, 30));
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgSize *>(d);
        dialog->txtWidth->setText(QStringLiteral("48"));
        dialog->txtHeight->setText(QStringLiteral("32"));
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    window->mnuToolsResize_Click();
    ASSERT_EQ(main().ImageWidth(), 48);
    EXPECT_EQ(main().SelectionWidth(), 0) << "the old selection's coordinates mean nothing on the new page";
    EXPECT_EQ(main().SelectionHeight(), 0);
}

// Keep Aspect Ratio holds however Apply is pressed after typing a width (Enter: above):
// with the mouse straight from the box (its check on leaving has not run yet), with
// Alt+A, after Tab, and when the window had lost the focus before the typing reached the
// box (no check on leaving comes at all).
TEST_F(CropResizeDialog, KeepRatioHoldsHoweverApplyIsPressed)
{
    // beforeTyping may be empty and is then skipped. press is the way Apply is set off after
    // typing.
    struct Way {
        const char *name;
        std::function<void(frmImgSize &)> beforeTyping;
        std::function<void(frmImgSize &)> press;
    };
    const auto click = [](frmImgSize &d) { QTest::mouseClick(d.cmdApply, Qt::LeftButton); };
    // A second top-level window that takes activation away from the dialog in the last case.
    QWidget elsewhere;
    const Way ways[] = {
        {"mouse", {}, click},
        {"Alt+A", {}, [](frmImgSize &d) { QTest::keyClick(d.txtWidth, Qt::Key_A, Qt::AltModifier); }},
        {"Tab then mouse", {}, [&](frmImgSize &d) {
             QTest::keyClick(d.txtWidth, Qt::Key_Tab);
             QApplication::processEvents();
             click(d);
         }},
        {"mouse after the window lost the focus", [&](frmImgSize &) {
             elsewhere.show();
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
             QApplication::processEvents();
         }, click},
    };
    // Each way gets a fresh 1500×1000 page and dialog. A typed width of 750 with the ratio of 1.5
    // must give a height of 500.
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        QImage page(1500, 1000, QImage::Format_RGB32);
        page.fill(Qt::white);
        main().setImageHandle(rasterFromImage(page));
        frmImgSize dialog(main(), QStringLiteral("RESIZE"), {});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_EQ(QApplication::focusWidget(), dialog.txtWidth);
        if (way.beforeTyping)
            way.beforeTyping(dialog);
        QTest::keyClicks(dialog.txtWidth, QStringLiteral("750"));
        way.press(dialog);
        // The mouse and key events may close the dialog only once the event loop has run, so the
        // check waits until the dialog is hidden, with 3000 as the limit passed to spinUntil.
        EXPECT_TRUE(spinUntil([&] { return !dialog.isVisible(); }, 3000)) << "applied";
        EXPECT_EQ(main().ImageWidth(), 750);
        EXPECT_EQ(main().ImageHeight(), 500);
    }
}
