/*
 * Checks pageListText, which turns zero-based indexes into one-based text: a lone page, two joined
 * with and, and a run of three or more written as a range, e.g. {0, 2, 5, 6, 7} gives pages 1, 3
 * and 6 to 8.
 */
#include "common/PageList.h"

#include <gtest/gtest.h>

TEST(PageListText, NamesPagesOneBasedWithRunsJoined)
{
    const struct {
        QList<int> indexes;
        const char *text;
    } cases[] = {
        {{2}, "page 3"},
        {{0, 2}, "pages 1 and 3"},
        {{1, 2, 3, 4}, "pages 2 to 5"},
        {{1, 2}, "pages 2 and 3"},
        {{0, 1, 4}, "pages 1, 2 and 5"},
        {{0, 2, 5, 6, 7}, "pages 1, 3 and 6 to 8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pageListText(c.indexes), QString::fromLatin1(c.text));
}
