#pragma once

#include <QString>

// Opens the directory browser on a folder, presses Display 40s and times until the first
// page of thumbnails is drawn; prints one JSON line: files (image files listed),
// list_ms (the folder listed), first_page_ms (the visible thumbnails drawn after the
// press), cells, then all_ms and all_cells (Display All pressed, until it returns with
// every file in a cell), peak_mb. Returns the exit code.
int runBrowseBench(const QString &folder);
