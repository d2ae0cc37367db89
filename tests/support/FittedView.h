#pragma once

#include "platform/view/ImageView.h"

#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>

// Whether view shows the whole of a picture of the given size, fitted: smaller than it is,
// inside the view, and filling the view one way (within its frame).
inline ::testing::AssertionResult showsFittedWhole(const ImageView &view, QSize picture)
{
    const double zoom = view.ZoomFactor();
    const double shownWidth = picture.width() * zoom;
    const double shownHeight = picture.height() * zoom;
    if (zoom >= 1.0 || shownWidth > view.width() || shownHeight > view.height()
        || std::max(shownWidth - view.width(), shownHeight - view.height()) < -12)
        return ::testing::AssertionFailure() << "zoom " << zoom << " shows " << shownWidth << " x " << shownHeight
                                             << " in a view of " << view.width() << " x " << view.height();
    return ::testing::AssertionSuccess();
}
