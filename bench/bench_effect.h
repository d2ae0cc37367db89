#pragma once

#include <QString>

// sorvane_bench --effect WORD FILE [OUT.png]: the effect of the effects dialog's word WORD,
// with its starting values, on page 1 of FILE: once on the main view at full size
// (effect_ms, what Apply costs) and once as the dialog previews it (preview_ms, on the
// preview copy; preview_copy_ms, making that copy when the dialog opens). Prints one JSON
// line; with OUT.png also writes the full-size result there, to hold beside another
// program's. WORD:v1,v2,v3 gives the sliders (or the gamma) other values.
int runEffectBench(const QString &word, const QString &file, const QString &output = QString());
