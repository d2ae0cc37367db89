#pragma once

#include <QString>

// Edits of a large album, each through the windows a user drives, printed as one JSON line
// (times in milliseconds). Each builds its files in a temporary folder first, untimed.
//
// runAlbumAddBench(n): n image files in folders of 100; an album of n records, every other
// one of them among those files. The album search walks the folders (search_ms, results),
// then Add All (add_all_ms) and, in a second search window over the same album, Add with
// every result chosen (add_ms); added is the number of records each added.
int runAlbumAddBench(int count);

// runAlbumDeleteBench(n): an album of n records whose first n/2 files are gone, opened in
// the album manager (which chooses the missing ones) and Delete pressed (delete_ms); then
// the same with every other file gone (scattered_delete_ms).
int runAlbumDeleteBench(int count);
