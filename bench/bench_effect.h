#pragma once

#include <QString>

// sorvane_bench --effect WORD FILE [OUT.png]: the effects dialog of the word WORD opened on
// page 1 of FILE (offscreen), with its starting values: preview_ms (from the dialog's
// opening until its first preview is shown; a direct effect or a gamma previewed at once),
// preview_again_ms (the preview asked for again, as a slider moved again asks; -1 for an
// effect without sliders), effect_ms (Apply), apply_took_preview (Apply took the preview of
// the whole page instead of computing it again), page_mb (the page in memory), peak_mb
// (the process's peak) and page_copies_at_peak (what the page, the dialog and Apply held
// at the peak, in pages). Prints one JSON line; with OUT.png also writes the full-size
// result there, to hold beside another program's. WORD:v1,v2,v3 gives the sliders (or the
// gamma) other values.
int runEffectBench(const QString &word, const QString &file, const QString &output = QString());
