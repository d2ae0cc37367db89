#pragma once

#include <QString>

// Opens an album file in the album manager (offscreen), chooses Automatic with an interval of
// one second and presses Play, as a user does, and prints one JSON line: records; open_ms and
// open_peak_mb (the album opened, and the process's peak then); start_ms (Play pressed until
// the show is up with its first picture tried); pause_ms (the window's longest pause from
// Play until the show ended or SECONDS had passed); ended_ms and message (when the show
// ended by itself, and what it said), or "running" when it was still on after SECONDS;
// peak_mb (the process's peak by the end).
// Returns the exit code.
int runSlideShowBench(const QString &file, int seconds);
