#include "common/modVars.h"

#include <gtest/gtest.h>

TEST(SharedState, StartValues)
{
    modVars.CurFileName = "x.tif";
    modVars.CurPage = 5;
    modVars.ImageModified = true;
    modTCP.TcpCommand = "RETRIEVE";
    modVars.SlideMode = "AUTO";

    resetSharedState();

    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_EQ(modVars.CurFileType, 0);
    EXPECT_EQ(modVars.CurPage, 0);   // 0, not -1, although no document is open
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_EQ(modVars.AnnoLayer, 0);
    EXPECT_TRUE(modTCP.TcpCommand.isEmpty());
    EXPECT_EQ(modVars.SlideMode, "AUTO") << "slide-show parameters belong to the album manager";
}
