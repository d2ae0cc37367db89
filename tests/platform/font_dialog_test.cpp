#include "platform/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/OnlyTheseFonts.h"

#include <QFontDatabase>
#include <QFontDialog>

#include <gtest/gtest.h>

using namespace dialogs;

namespace {

struct FontDialogRun {
    bool seen = false;
    QFont opened;   // what the dialog showed when it opened
    std::optional<FontChoice> chosen;
};

// Opens the program's font dialog on initial and presses OK without changing anything.
FontDialogRun acceptUnchanged(const FontChoice &initial)
{
    FontDialogRun run;
    const WhenModalShown<QFontDialog> accept([&](QFontDialog *dialog) {
        run.opened = dialog->currentFont();
        dialog->accept();
    });
    run.chosen = provider().fontDialog(QStringLiteral("Select Font"), initial, nullptr);
    run.seen = accept.seen();
    return run;
}

const QString kMissingFace = QStringLiteral("A Face No Machine Has");

} // namespace

// The annotation tools' default face (Arial) is often not installed: the font dialog then
// opens on the face standing in for it, keeping the size and style, and OK without a change
// gives back what was asked for.
TEST(FontDialog, AFaceThatIsNotInstalledOpensOnItsStandInWithItsStyle)
{
    if (ranWithOnlyTheseFonts({dejaVuFont("DejaVuSans.ttf"), dejaVuFont("DejaVuSans-Bold.ttf"),
                               dejaVuFont("DejaVuSans-Oblique.ttf"), dejaVuFont("DejaVuSans-BoldOblique.ttf")}))
        return;
    ASSERT_FALSE(QFontDatabase::hasFamily(kMissingFace));
    const FontDialogRun run = acceptUnchanged(FontChoice{kMissingFace, 14, true, true, false, false});
    ASSERT_TRUE(run.seen);
    EXPECT_EQ(run.opened.family(), "DejaVu Sans");
    EXPECT_TRUE(run.opened.bold());
    EXPECT_TRUE(run.opened.italic());
    EXPECT_DOUBLE_EQ(run.opened.pointSizeF(), 14);
    ASSERT_TRUE(run.chosen);
    EXPECT_EQ(run.chosen->name, kMissingFace);
    EXPECT_DOUBLE_EQ(run.chosen->size, 14);
    EXPECT_TRUE(run.chosen->bold) << "OK without a change keeps the bold";
    EXPECT_TRUE(run.chosen->italic);
    EXPECT_FALSE(run.chosen->underline);
}

// A fresh Debian has DejaVu Sans, Serif and Mono in Book and Bold only: no face has an
// italic. The dialog opens on the style nearest to the one asked for, and OK without a change
// still gives back the bold and italic asked for (Qt slants the upright face where it draws).
TEST(FontDialog, KeepsTheBoldAndItalicAskedForWhenNoInstalledFaceHasThem)
{
    if (ranWithOnlyTheseFonts({dejaVuFont("DejaVuSans.ttf"), dejaVuFont("DejaVuSans-Bold.ttf"),
                               dejaVuFont("DejaVuSerif.ttf"), dejaVuFont("DejaVuSerif-Bold.ttf"),
                               dejaVuFont("DejaVuSansMono.ttf"), dejaVuFont("DejaVuSansMono-Bold.ttf")}))
        return;
    QStringList styles = QFontDatabase::styles(QStringLiteral("DejaVu Serif"));
    styles.sort();
    ASSERT_EQ(styles.join(QLatin1Char(',')), "Bold,Book") << "the child sees only the fonts it was given";
    struct Case { QString face; bool bold; bool italic; };
    const Case cases[] = {
        {kMissingFace, true, true}, {kMissingFace, false, true}, {kMissingFace, true, false}, {kMissingFace, false, false},
        {QStringLiteral("DejaVu Serif"), true, true}, {QStringLiteral("DejaVu Serif"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 bold %2 italic %3").arg(c.face).arg(c.bold).arg(c.italic).toStdString());
        const FontDialogRun run = acceptUnchanged(FontChoice{c.face, 12, c.bold, c.italic, true, false});
        ASSERT_TRUE(run.seen);
        EXPECT_EQ(run.opened.bold(), c.bold) << "the dialog shows the weight asked for";
        EXPECT_FALSE(run.opened.italic());
        ASSERT_TRUE(run.chosen);
        EXPECT_EQ(run.chosen->name, c.face);
        EXPECT_EQ(run.chosen->bold, c.bold);
        EXPECT_EQ(run.chosen->italic, c.italic);
        EXPECT_TRUE(run.chosen->underline);
    }
}
