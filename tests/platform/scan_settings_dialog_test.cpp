/*
 * Opens the scan settings dialog under a German locale. The area spin boxes must show a decimal
 * comma with the inch suffix and accept either a full stop or a comma as typed. chosenSettings
 * must then report the typed values.
 */
#include "platform/scan/ScanSettingsDialog.h"
#include "support/UsersLocale.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A profile with a scan area, so the dialog shows area spin boxes; the 7.87 by 10 area lies inside
// bounds of 8.5 by 11.69.
scan::DeviceProfile withArea()
{
    scan::DeviceProfile profile;
    profile.deviceName = QStringLiteral("test:0");
    profile.hasArea = true;
    profile.area = {0, 0, 7.87, 10};
    profile.bounds = {0, 0, 8.5, 11.69};
    return profile;
}

// Types text over the whole of a spin box's text, as a user does, and leaves it.
double typeInto(QDoubleSpinBox *box, const QString &text)
{
    QLineEdit *edit = box->findChild<QLineEdit *>();
    // Selecting first makes the typed text replace the old value, and Return commits it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    return box->value();
}

} // namespace

TEST(ScanSettingsDialogNumbers, AGermanUserReadsTheDecimalCommaAndMayTypeAFullStop)
{
    const UsersLocale german(UsersLocale::german());
    scan::ScanSettingsDialog dialog(withArea(), scan::ScanSettings{});
    dialog.show();
    QApplication::processEvents();
    auto *right = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("spnRight"));
    auto *bottom = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("spnBottom"));
    ASSERT_TRUE(right && bottom);
    EXPECT_EQ(right->text(), "7,87 in");
    EXPECT_DOUBLE_EQ(typeInto(right, QStringLiteral("5.5")), 5.5);
    EXPECT_EQ(right->text(), "5,50 in");
    EXPECT_DOUBLE_EQ(typeInto(bottom, QStringLiteral("6,25")), 6.25);
    EXPECT_EQ(dialog.chosenSettings().area->right, 5.5);
    EXPECT_EQ(dialog.chosenSettings().area->bottom, 6.25);
}
