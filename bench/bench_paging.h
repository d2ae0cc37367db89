#pragma once

#include <QString>

// Opens a document in the program's main window (offscreen), waits for its visible thumbnails,
// then runs View > Next Page `steps` times, letting the window paint after each step as it
// does for a user paging through, and prints one JSON line: paging_ms (from the first Next
// Page until the last page is drawn), settled_ms (until every thumbnail asked for meanwhile
// has been made too), cpu_ms (the process's CPU time over both), decodes (pages decoded from
// the file over both, renditions included), decodes_per_page, strip_pictures (the pictures
// the strip holds at the end), rss_mb and peak_mb.
// Returns the exit code.
int runPagingBench(const QString &file, int steps);
