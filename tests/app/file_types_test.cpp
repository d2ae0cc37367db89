/*
 * Checks the format-code lookups of FileTypes against fixed tables: the description of a code, the
 * save type chosen from a code and a page count, the TIFF compression index and which codes count
 * as multi-page.
 */
#include "common/FileTypes.h"

#include <gtest/gtest.h>

TEST(FileTypes, DescriptionsOfUnknownCodes)
{
    // Codes below, between and above the described ones, and a negative one, all get the fallback
    // text.
    for (int code : {0, 29, 36, -1, 32767})
        EXPECT_EQ(fnGetFormatDesc(code), "Unknown Format") << code;
    EXPECT_EQ(fnGetFormatDesc(8), "JPG , JIF Compliant JPEG");
    EXPECT_EQ(fnGetFormatDesc(26), "TIF - CCITT Group 3 Fax (2D)");
    EXPECT_EQ(fnGetFormatDesc(35), "EPS - Encapsulated Image");
}

TEST(FileTypes, SaveTypeByCodeAndPageCount)
{
    struct Case { int code, pages, saveType; };
    // For codes 2 and 24 the page count decides: one page gives 2, more give 24, none gives 0;
    // code 16 gives 0 whatever the count.
    const Case cases[] = {
        {2, 1, 2}, {2, 3, 24}, {24, 1, 2}, {24, 0, 0}, {2, 0, 0}, {24, 2, 24},
        {16, 1, 0}, {16, 4, 0}, {9, 1, 25}, {30, 1, 25}, {35, 5, 4}, {7, 1, 4},
        {12, 1, 4}, {20, 1, 4}, {34, 1, 4}, {11, 1, 8}, {27, 1, 8}, {28, 1, 8}, {31, 1, 8},
        {15, 3, 4}, {26, 2, 4}, {29, 1, 0}, {0, 1, 0}, {36, 1, 0}, {-5, 1, 0},
        {33, 1, 33}, {32, 1, 32}, {6, 1, 6}, {21, 1, 21}, {23, 1, 23},
        {2, 65536 + 1, 2},   // the document's count is compared as a 16-bit number
    };
    for (const Case &c : cases)
        EXPECT_EQ(fnGetSaveType(c.code, c.pages), c.saveType) << "code " << c.code << " pages " << c.pages;
}

TEST(FileTypes, TiffCompressionIndex)
{
    const std::pair<int, int> cases[] = {{4, 0}, {13, 1}, {14, 2}, {15, 3}, {16, 4}, {17, 5}, {18, 6},
                                         {19, 7}, {26, 8}, {5, 8}, {0, 8}, {99, 8}, {-1, 8}};
    // Codes 13 to 19 give indexes 1 to 7 and code 4 gives 0; every other code listed falls to 8.
    for (auto [code, index] : cases)
        EXPECT_EQ(fnGetTifCompression(code), index) << code;
}

TEST(FileTypes, MultiPageTypes)
{
    for (int code = -2; code <= 40; ++code) {
        const bool multi = code == 2 || code == 4 || (code >= 13 && code <= 19) || code == 24 || code == 26;
        EXPECT_EQ(fnIsMultiPageType(code), multi) << code;
    }
}
