#pragma once

#include <QString>

// Opens an album file in the album manager (offscreen), each command started from the event
// loop as a click starts it, and prints one JSON line: records; open_ms and open_pause_ms
// (the album read, its files checked and the list drawn, and the window's longest pause
// meanwhile); verify_ms and verify_pause_ms (Verify pressed); first_page_ms (the thumbnail
// view chosen until the first page's thumbnails are drawn); peak_mb (the process's peak
// resident size by then); sort_ms, sort_pause_ms and peak_after_sort_mb (back in the list,
// every record selected, Sort ticked and answered Yes); save_ms and peak_after_save_mb (the
// album written into a temporary copy as the window saves it; "save" says why when it was
// not saved); and read_ms and check_ms (reading the file and checking its records' files
// alone, afterwards, for scale).
// Returns the exit code.
int runAlbumBench(const QString &file);

// Opens the album FILE, then COPY, then FILE and COPY again in one album manager, as a user
// opens one album after another, and prints one JSON line: the process's peak resident size
// during each open (open_peaks_mb) and its resident size after each (rss_mb).
// Returns the exit code.
int runAlbumReopenBench(const QString &file, const QString &copy);
