#pragma once

#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

// The caption the thumbnail strip shows under page i.
inline QString pageCaption(const ThumbnailStrip *strip, int i)
{
    return strip->model().index(i).data(Qt::DisplayRole).toString();
}

// Runs the event loop until the strip has no picture to make and none on its way: the
// pages it reads meanwhile are its own work, not that of whatever a test measures next.
inline void waitForTheStripToRest(const ThumbnailStrip *strip)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while ((ThumbnailRenderer::instance().outstanding() > 0 || strip->model().outstanding() > 0 || strip->isMoving())
           && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}
