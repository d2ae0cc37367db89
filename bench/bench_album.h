#pragma once

#include <QString>

// Opens an album file in the album manager (offscreen) and prints one JSON line: records,
// open_ms (the manager built, the album read and checked, the list drawn), first_page_ms
// (the thumbnail view chosen until the first page's thumbnails are drawn), peak_mb (the
// process's peak resident size by then), save_ms and peak_after_save_mb (the album written
// into a temporary copy as the window saves it; "save" says why when it was not saved), and
// read_ms and check_ms (reading the file and checking its records' files alone, afterwards,
// for scale).
// Returns the exit code.
int runAlbumBench(const QString &file);
