#pragma once

#include "common/modVars.h"
#include "document/frmImgClnt.h"

#include <QApplication>

#include <memory>

// The program's main window at the size the window tests use, shown, on fresh shared state.
inline std::unique_ptr<frmImgClnt> shownMainWindow()
{
    resetSharedState();
    auto window = std::make_unique<frmImgClnt>();
    window->resize(1000, 760);
    window->show();
    QApplication::processEvents();
    return window;
}
