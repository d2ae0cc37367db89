#pragma once

#include <QString>

// sorvane_bench --effect WORD FILE [OUT.png]: the effect of the effects dialog's word WORD,
// with its starting values, on page 1 of FILE: once on the main view at full size
// (effect_ms, what Apply costs) and once as the dialog first previews it (preview_ms,
// computing the part the preview views show, preview_part, or the whole page;
// preview_shown_ms and preview_again_ms, computing it and showing it in the after view the
// first time and once more, as a slider moved again shows it; preview_copy_ms, opening the
// views on the page). Prints one JSON line; with OUT.png also
// writes the full-size result there, to hold beside another program's. WORD:v1,v2,v3 gives
// the sliders (or the gamma) other values.
int runEffectBench(const QString &word, const QString &file, const QString &output = QString());
