#pragma once

#include <QString>

// sorvane_bench --pauses FILE: page 1 of a copy of FILE in the main window, worked the way
// the window's long work goes: turned (Rotate Right), blurred (Blur), a line drawn on it and
// burnt in (Burn In), the document saved in place (File, Save) and printed to a PDF file
// (File, Print). For each, the time it took (…_ms) and the longest time the window's thread
// went without turning its event loop meanwhile (…_pause_ms: a 5 ms timer's longest gap,
// from the command's start to its end), which is what the user sees as a freeze. Every box
// is answered Yes. Prints one JSON line; returns the exit code.
int runPausesBench(const QString &file);
