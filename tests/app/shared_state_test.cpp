#include "common/modVars.h"

#include <gtest/gtest.h>

TEST(SharedState, StartValues)
{
    modVars.CurFileName = "x.tif";
    modVars.CurPage = 5;
    modVars.ImageModified = true;
    modVars.redimPageData(3);
    modTCP.TcpCommand = "RETRIEVE";
    modVars.SlideMode = "AUTO";

    resetSharedState();

    EXPECT_TRUE(modVars.CurFileName.isEmpty());
    EXPECT_EQ(modVars.CurFileType, 0);
    EXPECT_EQ(modVars.CurPage, 0);   // 0, not -1, although no document is open
    EXPECT_FALSE(modVars.ImageModified);
    EXPECT_FALSE(modVars.PageModified);
    EXPECT_TRUE(modVars.PageData.isEmpty()); // unallocated until a document exists
    EXPECT_EQ(modVars.AnnoLayer, 0);
    EXPECT_TRUE(modTCP.TcpCommand.isEmpty());
    EXPECT_EQ(modVars.SlideMode, "AUTO") << "slide-show parameters belong to the album manager";
}

TEST(SharedState, PageDataHasOneSpareEntry)
{
    modVars.redimPageData(1);
    EXPECT_EQ(modVars.PageData.size(), 2);
    modVars.redimPageData(4);
    ASSERT_EQ(modVars.PageData.size(), 5);
    for (const QByteArray &entry : modVars.PageData)
        EXPECT_TRUE(entry.isNull());
}
