#pragma once

#include <QString>

// Opens the directory browser on a folder, presses Display 40s and then Display All, each
// pressed as the user presses it (from the event loop), and times each until its cells are
// drawn with their pictures: every file checked, and no picture in sight still to come.
// Prints one JSON line: files (image files listed), list_ms and list_pause_ms (the folder chosen and listed),
// first_page_ms and cells (Display 40s), all_ms and all_cells (Display All), and for each
// the window's longest pause (first_page_pause_ms, all_pause_ms: the longest time the event
// loop did not turn), peak_mb. Returns the exit code.
int runBrowseBench(const QString &folder);
