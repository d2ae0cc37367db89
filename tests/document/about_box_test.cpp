/*
 * Checks that each of the about box's four text labels, once shown and laid out, is at least as
 * tall as its wrapped text needs and lies wholly inside the dialog.
 */
#include "document/frmAbout.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

TEST(AboutBox, EveryTextHasTheHeightItsWrappedLinesNeed)
{
    frmAbout about;
    about.show();
    // Processing events lets the layout give the labels their real sizes before they are measured.
    QApplication::processEvents();
    for (const char *name : {"lblMsg", "lblVersion", "lblAbout2", "lblWarning"}) {
        const auto *label = about.findChild<QLabel *>(QLatin1String(name));
        ASSERT_TRUE(label) << name;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " is clipped";
        EXPECT_TRUE(about.rect().contains(label->geometry())) << name;
    }
}
