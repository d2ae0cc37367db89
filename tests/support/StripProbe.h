#pragma once

#include "document/ThumbnailStrip.h"
#include "document/model/Document.h"

#include <QString>

// The caption the thumbnail strip shows under page i.
inline QString pageCaption(const ThumbnailStrip *strip, int i)
{
    return strip->model().index(i).data(Qt::DisplayRole).toString();
}
