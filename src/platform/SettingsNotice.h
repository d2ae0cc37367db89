#pragma once

#include "platform/base/Result.h"

class QWidget;

namespace registry {

// Settings the program writes on its own (its registration at start, that the association
// offer was made, what a scanner search found) are asked for by no one, so no one else would
// learn that they were lost. A failed write of them is told here: once for each settings file
// in a run, since one that cannot be written fails every write alike; nothing when written
// succeeded. The user's own settings (a folder chosen, a login remembered) say so where they
// are made.
void tellIfNotSaved(const Status &written, QWidget *owner = nullptr);

// A settings file that cannot be read at all (see storeProblem) is told once, at the start:
// the program runs with its default settings. Its writes then fail for the same reason,
// which tellIfNotSaved does not tell again.
void tellIfNotRead(QWidget *owner = nullptr);

} // namespace registry
