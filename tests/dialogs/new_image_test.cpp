/*
 * Tests of the New Image dialog, which enables Create only when width, height and bit depth are
 * all filled. It checks each box as it is left and turns a valid entry into the request that
 * Create produces. The last test runs the dialog from File New on a document window, answering the
 * modal dialog through the script.
 */
#include "common/modVars.h"
#include "dialogs/frmImgNew.h"
#include "document/frmImgClnt.h"
#include "platform/view/ImageView.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/UsersLocale.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

TEST(NewImageDialog, CreateNeedsWidthHeightAndDepth)
{
    ScriptedDialogs script;
    frmImgNew d;
    EXPECT_EQ(d.windowTitle(), "   New Image");
    // The colour sliders start at 255, so the swatch is white. Setting red to 0 later turns it
    // cyan.
    EXPECT_EQ(d.sldR->value(), 255);
    EXPECT_EQ(d.shpCol->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_FALSE(d.cmdCreate->isEnabled());
    d.txtWidth->setText("  640 ");
    d.txtHeight->setText("480");
    d.cmbBPP->setCurrentIndex(d.cmbBPP->findText("24"));
    EXPECT_TRUE(d.cmdCreate->isEnabled());
    d.txtHeight->clear();
    EXPECT_FALSE(d.cmdCreate->isEnabled()) << "clearing the height disables Create at once";
    d.txtHeight->setText("480");
    // validateBox runs the check made when a box is left: it trims blanks, and for non-numeric
    // text it shows an error and returns false.
    EXPECT_TRUE(d.validateBox(d.txtWidth));
    EXPECT_EQ(d.txtWidth->text(), "640") << "blanks are trimmed when the box is left";
    d.sldR->setValue(0);
    EXPECT_EQ(d.shpCol->palette().color(QPalette::Window), QColor(0, 255, 255));

    script.answerMessage(dialogs::Answer::OK);
    d.txtHeight->setText("4x0");
    EXPECT_FALSE(d.validateBox(d.txtHeight));
    EXPECT_EQ(script.shownMessages().back().text, "Height value must be numeric!");
    EXPECT_EQ(script.shownMessages().back().title, "Error");

    script.answerMessage(dialogs::Answer::OK);
    // A height of 0 is refused on Create. The OK answer covers its message, and request() stays
    // empty.
    d.txtHeight->setText("0");
    d.cmdCreate_Click();
    EXPECT_FALSE(d.request()) << "a size of 0 is refused in an orderly way";
}

TEST(NewImageDialog, AGermanUserMayTypeTheSizeWithADecimalCommaOrAFullStop)
{
    // Switches to the German locale for the scope of this test.
    const UsersLocale german(UsersLocale::german());
    ScriptedDialogs script;
    frmImgNew d;
    d.txtWidth->setText("320,0");
    d.txtHeight->setText("240.0");
    d.cmbBPP->setCurrentIndex(d.cmbBPP->findText("24"));
    EXPECT_TRUE(d.validateBox(d.txtWidth));
    EXPECT_TRUE(d.validateBox(d.txtHeight));
    d.cmdCreate_Click();
    ASSERT_TRUE(d.request());
    // Both 320,0 and 240.0 are read as whole numbers.
    EXPECT_EQ(d.request()->width, 320);
    EXPECT_EQ(d.request()->height, 240);
    EXPECT_TRUE(script.shownMessages().empty());
}

TEST(NewImageDialog, FileNewMakesAWhiteUnsavedImage)
{
    resetSharedState();
    ScriptedDialogs script;
    frmImgClnt window;
    window.show();
    QApplication::processEvents();
    // The dialog opened by File New is filled in and Create is clicked through driveModal, so the
    // modal call returns.
    script.onModal([](QDialog *dialog) {
        auto *d = qobject_cast<frmImgNew *>(dialog);
        d->txtWidth->setText("640");
        d->txtHeight->setText("480");
        d->cmbBPP->setCurrentIndex(d->cmbBPP->findText("24"));
        return driveModal(d, [d] { d->cmdCreate_Click(); });
    });
    window.mnuFileNew_Click();
    EXPECT_EQ(window.ixMain()->ImageWidth(), 640);
    EXPECT_EQ(window.ixMain()->ImageHeight(), 480);
    EXPECT_EQ(window.ixMain()->BitsPerPixel(), 24);
    EXPECT_EQ(window.ixMain()->CopyImageHandle().image.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(window.windowTitle(), "   Image Sorvane - New File");
    // Both flags are set for a new image that has never been saved.
    EXPECT_TRUE(modVars.ImageModified);
    EXPECT_TRUE(modVars.PageModified);
}
