/*
 * Checks which parts of the shared modVars state the main window's load step sets back to start
 * values. Every field is first given a value other than its start value, then a frmImgClnt is
 * built, and each field is compared with what it should hold; the slide-show mode is expected to
 * survive.
 */
#include "common/modVars.h"

#include "document/frmImgClnt.h"

#include <gtest/gtest.h>

TEST(SharedState, StartValues)
{
    // What an earlier run of the window (or anything else) left behind.
    for (QString *text : {&modVars.CurFileName, &modVars.AppendSourceFile, &modVars.IndexDir, &modVars.BatchDir,
                          &modVars.ScanMode, &modVars.AchID, &modVars.Parm1, &modVars.Parm2})
        *text = QStringLiteral("left over");
    modVars.CurPage = 5;
    modVars.PopupThumbIndex = 4;
    modVars.CurFileType = 15;
    modVars.AlbumAddCount = 3;
    modVars.AnnoLayer = 7;
    for (bool *flag : {&modVars.ImageModified, &modVars.PageModified, &modVars.SavingForCommit,
                       &modVars.RightRetrieve, &modVars.RightArchive, &modVars.MainActivated})
        *flag = true;
    // Seeded as well, so that any reset of the slide-show mode by the window would show up.
    modVars.SlideMode = "AUTO";

    // The main window's load step sets the start values.
    frmImgClnt window;

    // Each of the eight texts seeded above is expected back empty.
    for (const QString *text : {&modVars.CurFileName, &modVars.AppendSourceFile, &modVars.IndexDir, &modVars.BatchDir,
                                &modVars.ScanMode, &modVars.AchID, &modVars.Parm1, &modVars.Parm2})
        EXPECT_TRUE(text->isEmpty()) << text->toStdString();
    EXPECT_EQ(modVars.CurPage, 0);   // 0, not -1, although no document is open
    EXPECT_EQ(modVars.PopupThumbIndex, 0);
    EXPECT_EQ(modVars.CurFileType, 0);
    EXPECT_EQ(modVars.AlbumAddCount, 0);
    EXPECT_EQ(modVars.AnnoLayer, 0);
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_FALSE(modVars.SavingForCommit);
    EXPECT_FALSE(modVars.RightRetrieve);
    EXPECT_FALSE(modVars.RightArchive);
    EXPECT_FALSE(modVars.MainActivated) << "the first activation is still to come";
    EXPECT_EQ(modVars.SlideMode, "AUTO") << "slide-show parameters belong to the album manager";
}
