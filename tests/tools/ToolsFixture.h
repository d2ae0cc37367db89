/*
 * Builds the main window, shows it, and opens a generated colour PNG from the test's scratch
 * folder before each test. It then keeps a copy of the shown image in original and clears both
 * modified flags, so a test compares only the changes its own actions make.
 */
#pragma once

#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/view/ImageView.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

// The main window with a colour PNG page open: 96 x 64, red rising left to right, a black
// square at (32, 16)-(63, 47).
class ToolsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        window = std::make_unique<frmImgClnt>();
        window->show();
        QApplication::processEvents();
        QImage page(96, 64, QImage::Format_RGB32);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, qRgb(x * 255 / 95, 128, 64));
        QPainter(&page).fillRect(QRect(32, 16, 32, 32), Qt::black);
        const QString path = scratchPath(QStringLiteral("page.png"));
        ASSERT_TRUE(page.save(path));
        window->fnOpenImgFile(path);
        ASSERT_EQ(window->ixMain()->ImageWidth(), 96);
        original = main().CopyImageHandle().image;
        // Opening the page may set these flags.
        modVars.ImageModified = false;
        modVars.PageModified = false;
    }

    ImageView &main() { return *window->ixMain(); }
    QImage shown() { return main().CopyImageHandle().image; }

    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window;
    QImage original;
};
