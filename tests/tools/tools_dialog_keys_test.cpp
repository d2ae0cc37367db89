/*
 * Checks that pressing Escape rejects and hides each image tools dialog, both right after it opens
 * and after focus is moved to each focusable control. Each case builds a fresh dialog from a
 * factory, shows it and waits for it to become active, then sends the key to the focused widget.
 * At the end it checks that the shown image still equals the original and that no modification was
 * flagged.
 */
#include "tools/frmILevel.h"
#include "tools/frmImgColDep.h"
#include "tools/frmImgColRep.h"
#include "tools/frmImgColSep.h"
#include "tools/frmImgProc.h"
#include "tools/frmImgSize.h"

#include "ToolsFixture.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

using OpenDialog = std::function<QDialog *(ImageView &)>;

struct ToolsDialog {
    const char *name;
    OpenDialog open;
};

// The lambda captures the pointer, not the text, so the word must outlive the factory; string
// literals do.
OpenDialog effect(const char *word)
{
    return [word](ImageView &main) { return new frmImgProc(main, QString::fromLatin1(word)); };
}

class ToolsDialogKeys : public ToolsFixture {
protected:
    // The caller owns the dialog. Activation is only an expectation, so a dialog that never
    // activates is still returned and tested.
    std::unique_ptr<QDialog> shownDialog(const OpenDialog &open)
    {
        std::unique_ptr<QDialog> dialog(open(main()));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    // The widgets a user can put the keyboard focus on, in the order the dialog holds them.
    static QList<QWidget *> focusable(QDialog &dialog)
    {
        QList<QWidget *> widgets;
        for (QWidget *w : dialog.findChildren<QWidget *>()) {
            // Testing the ClickFocus bit keeps StrongFocus and ClickFocus widgets and drops
            // Tab-only and NoFocus ones.
            if (w->isVisibleTo(&dialog) && w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus))
                widgets.append(w);
        }
        return widgets;
    }
};

} // namespace

// Escape is Cancel wherever the focus is: on opening, and after a click or Tab put it on
// any control (the previews included).
TEST_F(ToolsDialogKeys, EscapeCancelsEveryToolsDialogWhereverTheFocusIs)
{
    const ToolsDialog dialogs[] = {
        {"Blur", effect("BLUR")},
        {"Gamma", effect("GAMMA")},
        {"Mosiac", effect("MOSIAC")},
        {"Brightness & Contrast", effect("BRIGHTNESS & CONTRAST")},
        {"Adjust RGB", effect("ADJRGB")},
        {"Adjust HSL", effect("ADJHSL")},
        {"Colour Depth", [](ImageView &main) { return new frmImgColDep(main); }},
        {"Replace Colours", [](ImageView &main) { return new frmImgColRep(main); }},
        {"Separation", [](ImageView &main) { return new frmImgColSep(main); }},
        {"Crop & Resize", [](ImageView &main) { return new frmImgSize(main, QStringLiteral("RESIZE"), {}); }},
        {"Intensity Levels", [](ImageView &main) { return new frmILevel(main, nullptr); }},
    };
    for (const ToolsDialog &d : dialogs) {
        SCOPED_TRACE(d.name);
        {
            const std::unique_ptr<QDialog> dialog = shownDialog(d.open);
            // If nothing holds focus, the key goes to the dialog itself.
            QWidget *opening = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
            QTest::keyClick(opening, Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible()) << "on opening, focus on " << opening->objectName().toStdString();
            EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
        }
        // The count comes from a throwaway dialog, so every fresh dialog must list the same
        // controls in the same order for index i to mean the same widget.
        const int count = int(focusable(*shownDialog(d.open)).size());
        ASSERT_GT(count, 1);
        for (int i = 0; i < count; ++i) {
            // A new dialog per control, since Escape closes the previous one.
            const std::unique_ptr<QDialog> dialog = shownDialog(d.open);
            QWidget *control = focusable(*dialog).at(i);
            control->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(control, Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible()) << "focus on " << control->metaObject()->className() << " "
                                              << control->objectName().toStdString();
        }
    }
    EXPECT_EQ(shown(), original);
    EXPECT_FALSE(modVars.ImageModified);
}
