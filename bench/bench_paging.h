#pragma once

#include <QString>

// Opens a document in the program's main window (offscreen, unless QT_QPA_PLATFORM=xcb puts
// it on the X display), waits for its visible thumbnails, then presses Next Page on the toolbar `steps`
// times at a steady pace, as a user holding it or clicking fast does: the presses come from
// another thread and wait in the window's queue while it is busy, as input does. Prints one
// JSON line: paging_ms (from the first press until the page the presses come to is drawn),
// settled_ms (until every thumbnail asked for meanwhile has been made too), cpu_ms (the
// process's CPU time over both), decodes (pages decoded from the file over both, renditions
// included), pages_drawn (pages the view drew on the way), strip_pictures (the pictures the
// strip holds at the end), rss_mb and peak_mb.
//
// On an X display with evince and xdotool, evince first pages through the same file with
// as many presses of its Next Page key, sent by xdotool a millisecond apart (see
// bench_peer_viewer.h): evince_ms and evince_presses_ms, and the presses to the window then
// come at the same pace (press_every_ms). Without it they come every 1.9 ms.
// Returns the exit code.
int runPagingBench(const QString &file, int steps);
