/*
 * Drives the effect dialog frmImgProc through the effect catalogue and the main window. Each test
 * builds the dialog for one catalogue word against the fixture's page, sets the sliders, the gamma
 * box or the one-shot button, and waits with spinUntil for the preview, which is computed off the
 * calling code. It then compares the before view, the after view and the page. Menu tests register
 * a handler with script.onModal that works the modal dialog and closes it inside driveModal, then
 * check the command word, the modified flags, the selection and the undo list. Message boxes are
 * answered in advance with script.answerMessage and read back in order from script.shownMessages.
 */
#include "platform/effects/Effects.h"
#include "tools/EffectCatalogue.h"
#include "tools/frmImgProc.h"

#include "ToolsFixture.h"
#include "support/ModalDriver.h"
#include "support/UsersLocale.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

namespace {

// ToolsFixture supplies main(), window, script, modVars and the images original and shown() that
// every test here compares against.
class EffectsDialog : public ToolsFixture {};

} // namespace

TEST_F(EffectsDialog, EveryWordHasItsRowAndTwentyNineWordsInAll)
{
    // The catalogue size is pinned, so adding or removing a word means changing this count with
    // it.
    EXPECT_EQ(catalogue::entries().size(), 29u);
    for (const catalogue::EffectEntry &e : catalogue::entries()) {
        SCOPED_TRACE(e.word.toStdString());
        // Every title opens with three spaces, and the dialog takes it unchanged as its window
        // title.
        EXPECT_TRUE(e.title.startsWith(QStringLiteral("   ")));
        frmImgProc dialog(main(), e.word);
        EXPECT_EQ(dialog.windowTitle(), e.title);
        const int sliders = int(e.sliders.size());
        // Each of the three slider frames is shown exactly when its index is below the entry's
        // slider count: an entry with two sliders shows fraSel[0] and fraSel[1] and hides
        // fraSel[2].
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!dialog.fraSel[i]->isHidden(), i < sliders);
        // The one-shot button frame belongs to Direct entries and the text box frame to Gamma
        // entries; an entry of any other kind shows neither.
        EXPECT_EQ(!dialog.fraDirect->isHidden(), e.kind == catalogue::EffectKind::Direct);
        EXPECT_EQ(!dialog.fraText->isHidden(), e.kind == catalogue::EffectKind::Gamma);
    }
    EXPECT_EQ(catalogue::find(QStringLiteral("blur")), nullptr) << "words match case-sensitively";
}

TEST_F(EffectsDialog, SlidersTakeTheirRangesLabelsStartingValuesAndLegends)
{
    frmImgProc dialog(main(), QStringLiteral("PERSPECTIVE"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("   Perspective"));
    // Slider 0 of PERSPECTIVE picks one of four types, so its range is 0 to 3 and its tooltip
    // spells out each value.
    EXPECT_EQ(dialog.lblAttrib[0]->text(), QStringLiteral("Perspective Type"));
    EXPECT_EQ(dialog.sldSel[0]->minimum(), 0);
    EXPECT_EQ(dialog.sldSel[0]->maximum(), 3);
    EXPECT_EQ(dialog.sldSel[0]->toolTip(), QStringLiteral("0 Top-Bottom, 1 Bottom-Top, 2 Left-Right, 3 Right-Left"));
    EXPECT_EQ(dialog.lblAttrib[1]->text(), QStringLiteral("Perspective Percentage"));
    EXPECT_EQ(dialog.sldSel[1]->maximum(), 100);
    // The starting value is read from main().EffectDefault under PerspectivePercent, and the value
    // label shows that same number as text.
    EXPECT_EQ(dialog.sldSel[1]->value(), main().EffectDefault(QStringLiteral("PerspectivePercent")));
    EXPECT_EQ(dialog.lblValue[1]->text(), QString::number(dialog.sldSel[1]->value()));
    EXPECT_TRUE(dialog.sldSel[1]->toolTip().isEmpty());

    // Moving a slider previews from the untouched copy, never on top of an earlier preview.
    const auto settled = [&] { return spinUntil([&] { return !dialog.previewPending(); }); };
    dialog.sldSel[1]->setValue(80);
    ASSERT_TRUE(settled());
    const QImage at80 = dialog.ixAfter->CopyImageHandle().image;
    // The first preview must differ from the page, or the equalities below would prove nothing.
    EXPECT_NE(at80, original);
    dialog.sldSel[1]->setValue(20);
    ASSERT_TRUE(settled());
    EXPECT_NE(dialog.ixAfter->CopyImageHandle().image, at80);
    // Going 80, 20, then 80 again must give back the first 80's image; a preview stacked on the
    // previous one would show the effect applied twice.
    dialog.sldSel[1]->setValue(80);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialog.ixAfter->CopyImageHandle().image, at80);
    EXPECT_EQ(dialog.lblValue[1]->text(), QStringLiteral("80"));
    EXPECT_EQ(dialog.ixBefore->CopyImageHandle().image, original) << "the before view stays untouched";
    EXPECT_EQ(shown(), original) << "previews never touch the page";
}

TEST_F(EffectsDialog, ADirectPreviewRunsOnceAndTheGammaBoxKeepsToItsRange)
{
    frmImgProc blur(main(), QStringLiteral("BLUR"));
    EXPECT_EQ(blur.lblDirect->text(), QStringLiteral("Blur"));
    // After one preview the Direct button is disabled, so the same preview cannot be started a
    // second time.
    blur.cmdDirect->click();
    ASSERT_TRUE(spinUntil([&] { return !blur.previewPending(); }));
    EXPECT_NE(blur.ixAfter->CopyImageHandle().image, original);
    EXPECT_FALSE(blur.cmdDirect->isEnabled());

    frmImgProc gamma(main(), QStringLiteral("GAMMA"));
    EXPECT_EQ(gamma.lblText->text(), QStringLiteral("Gamma"));
    // The gamma box opens on 1.
    EXPECT_EQ(gamma.txtText->text(), QStringLiteral("1"));
    // Both ends, 0.01 and 10, are accepted; text below, above, non-numeric or empty disables
    // preview and Apply together.
    const struct {
        const char *text;
        bool enabled;
    } cases[] = {{"0.01", true}, {"10", true}, {"0.009", false}, {"10.5", false}, {"abc", false}, {"", false}};
    for (const auto &c : cases) {
        gamma.txtText->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(gamma.cmdText->isEnabled(), c.enabled) << c.text;
        EXPECT_EQ(gamma.cmdApply->isEnabled(), c.enabled) << c.text;
    }
    gamma.txtText->setText(QStringLiteral("abc"));
    // Queues the reply for the message box that txtText_Validate is expected to show for
    // non-numeric text.
    script.answerMessage(dialogs::Answer::OK);
    EXPECT_FALSE(gamma.txtText_Validate());
    // Blank text is the only invalid entry here that passes validation without a message, which
    // the count of two messages below confirms.
    gamma.txtText->setText(QStringLiteral("   "));
    EXPECT_TRUE(gamma.txtText_Validate()) << "an empty box passes quietly";
    gamma.txtText->setText(QStringLiteral("11"));
    script.answerMessage(dialogs::Answer::OK);
    EXPECT_FALSE(gamma.txtText_Validate());
    ASSERT_EQ(script.shownMessages().size(), 2u);
    EXPECT_EQ(script.shownMessages()[0].text, QStringLiteral("Gamma values must be numeric!"));
    EXPECT_EQ(script.shownMessages()[1].text, QStringLiteral("Gamma values must be between 0.01 and 10!"));
    // Only the range message's title and icon are checked: Error, with the exclamation icon.
    EXPECT_EQ(script.shownMessages()[1].title, QStringLiteral("Error"));
    EXPECT_EQ(script.shownMessages()[1].icon, dialogs::Icon::Exclamation);
}

TEST_F(EffectsDialog, ApplyThroughTheMenuChangesThePageAsOneUndoStep)
{
    // The selection covers pixels 2 to 11 on each axis, so the pixel checked at (5, 5) lies inside
    // it.
    main().setSelection(QRect(2, 2, 10, 10));
    // The handler runs on the next modal dialog: it sets brightness 40 and contrast 30 and presses
    // Apply inside driveModal while the dialog runs modally.
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgProc *>(d);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("   Brightness & Contrast"));
        dialog->sldSel[0]->setValue(40);
        dialog->sldSel[1]->setValue(30);
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    // The menu opens the dialog modally, so the handler above does its work within this call.
    window->mnuToolsContrast_Click();
    // The menu records the catalogue word, in capitals, as the current tool command.
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("BRIGHTNESS & CONTRAST"));
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
    // With these settings the grey level of a selected pixel must rise above the original's.
    EXPECT_GT(qGray(shown().pixel(5, 5)), qGray(original.pixel(5, 5)));
    EXPECT_EQ(main().SelectionWidth(), 0) << "the menu clears the selection after the dialog";
    ASSERT_TRUE(main().CanUndo());
    window->mnuEditUndo_Click();
    EXPECT_EQ(shown(), original) << "brightness and contrast undo together";
}

TEST_F(EffectsDialog, ASlowPreviewLeavesTheDialogResponsiveAndShowsOnlyTheLatestValues)
{
    frmImgProc dialog(main(), QStringLiteral("MBLUR"));
    // Waiting here lets any preview started on opening finish, so only the slider changes below
    // are measured.
    ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }));
    // Dragging: many values in a row; the dialog keeps taking them while one is computed.
    for (int v = 1; v <= 25; ++v)
        dialog.sldSel[0]->setValue(v);
    dialog.sldSel[1]->setValue(10);
    // Right after the last change a preview is still pending: the slider calls returned without
    // waiting for the computation.
    EXPECT_TRUE(dialog.previewPending());
    ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }, 20000));
    const QImage shown = dialog.ixAfter->CopyImageHandle().image;
    // The reference is motion blur of the before view with the last values, 25 and 10, and 0 as
    // third argument; equality means every intermediate value was dropped or overwritten.
    Result<QImage> expected = effects::motionBlur(dialog.ixBefore->CopyImageHandle().image, 25, 10, 0);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(shown, *expected) << "the preview shows the last values";
}

TEST_F(EffectsDialog, CancelLeavesThePageAndTheFlagsAlone)
{
    main().setSelection(QRect(2, 2, 10, 10));
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgProc *>(d);
        // The swirl value is changed first, so Cancel has a real change to discard.
        dialog->sldSel[0]->setValue(200);
        return driveModal(d, [dialog] { dialog->cmdCancel->click(); });
    });
    window->mnuToolsSwirl_Click();
    // The command word is recorded even though the dialog is cancelled.
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("SWIRL"));
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_FALSE(main().CanUndo());
    EXPECT_EQ(main().SelectionWidth(), 0) << "cancelling clears the selection too";
}

TEST_F(EffectsDialog, ApplyRefusesAGammaThatWasNeverChecked)
{
    frmImgProc gamma(main(), QStringLiteral("GAMMA"));
    // Setting 2 with signals on lets the box validate it and enable Apply.
    gamma.txtText->setText(QStringLiteral("2"));
    gamma.txtText->blockSignals(true);
    gamma.txtText->setText(QStringLiteral("99"));   // Apply stays enabled from the last good value
    gamma.txtText->blockSignals(false);
    // Apply validates the text it finds, so exactly one range message is expected and answered.
    script.answerMessage(dialogs::Answer::OK);
    gamma.cmdApply->click();
    // A result of 0 means the dialog was not accepted; the page and the flags stay as they were.
    EXPECT_EQ(gamma.result(), 0);
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, QStringLiteral("Gamma values must be between 0.01 and 10!"));
}

TEST_F(EffectsDialog, GammaBoxAndGammaEffectKeepOneRule)
{
    // A 4 by 4 page of one colour is enough for adjustGamma to accept or refuse a value.
    QImage tiny(4, 4, QImage::Format_RGB32);
    tiny.fill(qRgb(100, 150, 200));
    frmImgProc gamma(main(), QStringLiteral("GAMMA"));
    // Values just inside and just outside each end, some closer to a bound than float precision,
    // check that box and effect draw the line in one place without fixing which side rounding puts
    // each on.
    for (const char *text : {"0.0099999", "0.01", "0.010000001", "1", "10", "10.000001", "10.0000001"}) {
        SCOPED_TRACE(text);
        gamma.txtText->setText(QString::fromLatin1(text));
        const bool taken = effects::adjustGamma(tiny, gamma.values().gamma).ok();
        EXPECT_EQ(gamma.cmdText->isEnabled(), taken) << "the box enables exactly what the effect takes";
        EXPECT_EQ(gamma.cmdApply->isEnabled(), taken);
    }
}

TEST_F(EffectsDialog, AGermanUserTypesTheGammaWithADecimalCommaOrAFullStop)
{
    // German writes a comma as the decimal separator, so the box must read both the comma and the
    // full stop and get the same value from each.
    const UsersLocale german(UsersLocale::german());
    frmImgProc gamma(main(), QStringLiteral("GAMMA"));
    for (const auto &[text, value] : {std::pair{"2,5", 2.5f}, std::pair{"0.25", 0.25f}, std::pair{"0,01", 0.01f}}) {
        gamma.txtText->setText(QString::fromLatin1(text));
        EXPECT_TRUE(gamma.cmdApply->isEnabled()) << text;
        EXPECT_TRUE(gamma.txtText_Validate()) << text;
        EXPECT_FLOAT_EQ(gamma.values().gamma, value) << text;
    }
    // No case shows a message, so neither separator is taken as non-numeric.
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST_F(EffectsDialog, GammaAtEitherEndOfItsRangePreviewsAndApplies)
{
    for (const char *text : {"0.01", "10"}) {
        SCOPED_TRACE(text);
        // A fresh dialog for each end, so the second case does not start from the first case's
        // preview.
        frmImgProc gamma(main(), QStringLiteral("GAMMA"));
        gamma.txtText->setText(QString::fromLatin1(text));
        ASSERT_TRUE(gamma.cmdText->isEnabled());
        gamma.cmdText->click();
        ASSERT_TRUE(spinUntil([&] { return !gamma.previewPending(); }));
        EXPECT_TRUE(script.shownMessages().empty());
        const QImage previewed = gamma.ixAfter->CopyImageHandle().image;
        EXPECT_NE(previewed, original);
        gamma.cmdApply->click();
        EXPECT_EQ(gamma.result(), int(QDialog::Accepted));
        EXPECT_TRUE(script.shownMessages().empty());
        EXPECT_EQ(shown(), previewed) << "Apply gives what the preview showed";
        // Undo restores the page so the next end starts from the original.
        main().Undo();
    }
}

TEST_F(EffectsDialog, DiffusePreviewsWhatApplyGives)
{
    frmImgProc diffuse(main(), QStringLiteral("DIFFUSE"));
    // Diffuse previews from its one-shot button.
    diffuse.cmdDirect->click();
    ASSERT_TRUE(spinUntil([&] { return !diffuse.previewPending(); }));
    const QImage previewed = diffuse.ixAfter->CopyImageHandle().image;
    EXPECT_NE(previewed, original);
    diffuse.cmdApply->click();
    EXPECT_EQ(diffuse.result(), int(QDialog::Accepted));
    // The applied page must equal the previewed image pixel for pixel, so Apply gives nothing
    // other than what was shown.
    EXPECT_EQ(shown(), previewed);
}

TEST_F(EffectsDialog, BeforeAndAfterScrollTogetherWhicheverIsScrolledByHand)
{
    // A 600 by 400 page lets the preview views scroll, so opening leaves them away from the
    // top-left.
    QImage page(600, 400, QImage::Format_RGB32);
    page.fill(qRgb(90, 120, 150));
    main().setImageHandle(rasterFromImage(page));
    frmImgProc dialog(main(), QStringLiteral("BLUR"));
    const int openedX = dialog.ixBefore->ScrollX();
    for (QScrollBar *bar : dialog.ixBefore->findChildren<QScrollBar *>())
        bar->setValue(bar->minimum());
    // Moving the before view's bars to their minimum must actually change its position, or the
    // equalities below would hold without any following.
    ASSERT_NE(dialog.ixBefore->ScrollX(), openedX);
    EXPECT_EQ(dialog.ixAfter->ScrollX(), dialog.ixBefore->ScrollX());
    EXPECT_EQ(dialog.ixAfter->ScrollY(), dialog.ixBefore->ScrollY());

    // Two wheel notches of 120 downward over the after view scroll it away from the top.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog.ixAfter, &wheel);
    EXPECT_GT(dialog.ixAfter->ScrollY(), 0);
    // The before view takes the after view's position, so following runs both ways.
    EXPECT_EQ(dialog.ixBefore->ScrollX(), dialog.ixAfter->ScrollX());
    EXPECT_EQ(dialog.ixBefore->ScrollY(), dialog.ixAfter->ScrollY());
}

namespace {

// A page too large to be previewed in part by an effect of the whole page, with detail
// every effect changes.
QImage largeColourPage()
{
    QImage page(1100, 800, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb((x ^ y) & 255, (x * 3 + y * 5) & 255, ((x / 24 + y / 24) % 2) * 150 + 40));
    return page;
}

} // namespace

// Apply of an effect of the whole page takes the page the preview computed with the same
// values, as it is: the page is not computed a second time, nor held a third time.
TEST_F(EffectsDialog, ApplyTakesTheWholePagePreviewedWithTheSameValues)
{
    main().setImageHandle(rasterFromImage(largeColourPage()));
    // The page is copied once before the loop; each round ends with an undo back to it.
    const QImage page = main().CopyImageHandle().image;
    for (const char *word : {"EMBOSS", "SWIRL"}) {
        SCOPED_TRACE(word);
        frmImgProc dialog(main(), QString::fromLatin1(word));
        // Direct effects preview from their button, the others from slider 0 set to 120.
        if (dialog.entry()->kind == catalogue::EffectKind::Direct)
            dialog.cmdDirect->click();
        else
            dialog.sldSel[0]->setValue(120);
        ASSERT_TRUE(spinUntil([&] { return !dialog.previewPending(); }, 20000));
        const QImage previewed = dialog.ixAfter->CopyImageHandle().image;
        dialog.cmdApply->click();
        // Equal cache keys mean the page now holds the very image data the preview made, not a
        // recomputed equal copy.
        EXPECT_EQ(main().CopyImageHandle().image.cacheKey(), previewed.cacheKey()) << "the preview itself";
        // The contents must still match a fresh computation of the effect on the original page
        // with the dialog's values.
        EXPECT_EQ(main().CopyImageHandle().image, *dialog.entry()->compute(page, dialog.values()));
        EXPECT_TRUE(main().CanUndo());
        main().Undo();
        EXPECT_EQ(main().CopyImageHandle().image, page);
    }
}

// A preview of part of a large page is let go before Apply computes the page, and a
// preview of the whole of a large page before the next one is computed (a picture of it
// stands in meanwhile): no more than the page and one result are held.
TEST_F(EffectsDialog, APreviewOfALargePageIsLetGoBeforeThePageIsComputedAgain)
{
    main().setImageHandle(rasterFromImage(largeColourPage()));
    // The cache key identifies the page's image data, so the after view holding the page itself
    // can be told from it holding a preview.
    const qint64 page = main().CopyImageHandle().image.cacheKey();

    frmImgProc swirl(main(), QStringLiteral("SWIRL"));
    swirl.show();
    swirl.sldSel[0]->setValue(120);
    ASSERT_TRUE(spinUntil([&] { return !swirl.previewPending(); }, 20000));
    ASSERT_NE(swirl.ixAfter->CopyImageHandle().image.cacheKey(), page);
    // As soon as a new value arrives the after view drops the previous preview and holds the
    // page's own image data.
    swirl.sldSel[0]->setValue(200);
    EXPECT_TRUE(swirl.previewPending());
    EXPECT_EQ(swirl.ixAfter->CopyImageHandle().image.cacheKey(), page) << "the last preview let go";
    const QList<QLabel *> standIns = swirl.ixAfter->findChildren<QLabel *>();
    ASSERT_EQ(standIns.size(), 1);
    EXPECT_TRUE(standIns.front()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !swirl.previewPending(); }, 20000));
    EXPECT_TRUE(swirl.ixAfter->findChildren<QLabel *>().isEmpty());
    EXPECT_EQ(swirl.ixAfter->CopyImageHandle().image, *swirl.entry()->compute(main().CopyImageHandle().image, swirl.values()));
    // Rejecting closes the swirl dialog before the blur dialog opens on the same page.
    swirl.reject();

    frmImgProc blur(main(), QStringLiteral("BLUR"));
    blur.cmdDirect->click();
    ASSERT_TRUE(spinUntil([&] { return !blur.previewPending(); }, 20000));
    ASSERT_NE(blur.ixAfter->CopyImageHandle().image.cacheKey(), page) << "a part written over a copy of the page";
    blur.cmdApply->click();
    EXPECT_EQ(blur.ixAfter->CopyImageHandle().image.cacheKey(), page) << "the copy let go before Apply";
}
