#pragma once

#include <QString>

// Opens a document in the program's main window (offscreen), times the steps a user waits for and prints one
// JSON line: decode_ms (a plain decode of page 1, for scale), open_ms (until page 1 is
// drawn in the main view), thumbs_ms (until the visible thumbnails have filled), page_ms
// (the middle page shown, as a click on its thumbnail shows it), zoom_ms (page 1 fitted into the main view
// and drawn), save_ms (one page flipped and the document saved, in a copy of FILE; "not saved"
// when Save wrote nothing, as for a form the program saves only under a new name), full_pages_held (pages held decoded in memory rather than as stored in their file), page_mb (page 1's
// pixels), stage_peak_mb (the peak of each step above: decode, open, thumbs, page, zoom,
// reopen, flip, save), held_before_save_mb (resident when Save was pressed), open_peak_mb and
// peak_mb (the process's peak resident memory after opening and at the end) and rss_mb.
// Returns the exit code.
int runOpenBench(const QString &file);
