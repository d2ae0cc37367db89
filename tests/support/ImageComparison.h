#pragma once

#include <QImage>

// The largest difference of any channel over the rows [0, rows) of both images (all rows
// when rows < 0); pixels transparent in both count as equal. -1 when the sizes differ.
int largestDifference(const QImage &ours, const QImage &theirs, int rows = -1);
