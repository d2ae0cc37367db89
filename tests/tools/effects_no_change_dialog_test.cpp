// Applying an effect that changes nothing on a fax page: the page stays a 1-bit page and
// neither the document nor the page counts as modified.
#include "tools/frmImgProc.h"

#include "ToolsFixture.h"
#include "support/ModalDriver.h"

#include <QPushButton>

namespace {

class NoChangeDialog : public ToolsFixture {};

} // namespace

TEST_F(NoChangeDialog, EmbossOnAFaxPageLeavesItAOneBitPageAndUnmodified)
{
    window->fnOpenImgFile(testDataPath(QStringLiteral("g4_2001x50_ink_in_last_partial_byte.tif")));
    ASSERT_EQ(main().BitsPerPixel(), 1);
    const QImage fax = shown();
    modVars.ImageModified = false;
    modVars.PageModified = false;
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgProc *>(d);
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    window->mnuToolsEmboss_Click();
    EXPECT_EQ(modVars.CurrToolCmd, QStringLiteral("EMBOSS"));
    EXPECT_EQ(main().BitsPerPixel(), 1);
    EXPECT_EQ(shown(), fax);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_FALSE(main().CanUndo());
}

TEST_F(NoChangeDialog, GammaOneOnColourMarksNothingModified)
{
    script.onModal([](QDialog *d) {
        auto *dialog = static_cast<frmImgProc *>(d);
        return driveModal(d, [dialog] { dialog->cmdApply->click(); });
    });
    window->mnuToolsGamma_Click();
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_FALSE(main().CanUndo());
}
