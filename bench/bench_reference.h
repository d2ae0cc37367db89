#pragma once

#include <QString>

// What libtiff alone does with the same file, for scale: every page decoded in one
// sequential pass (decode_ms), every page's coded strips copied into a new file
// (raw_copy_ms), and, with recode, every page decoded and coded again in G4 the way
// `tiffcp -c g4` does it (recode_ms). Prints one JSON line; returns the exit code.
int runReferenceBench(const QString &file);
