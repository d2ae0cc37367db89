#pragma once

#include <QSize>
#include <QString>

// Writes an animated GIF of `frames` frames of `size` (640 x 480 unless given) for the
// readers' benchmark and tests: every frame covers the screen (a gradient with a moving
// block of noise, so its data does not shrink to nothing), every other one has a
// transparent colour, and the frames take turns at the three ways of disposal. Prints one
// JSON line; returns the exit code.
int runMakeGif(int frames, const QString &out, QSize size = QSize(640, 480));
