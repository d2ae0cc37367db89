#pragma once

#include "platform/base/Result.h"
#include "tools/PartPreview.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class ImageView;

// The table behind the effects dialog: for each effect word its title, its controls and
// the imaging-view operation that its preview and Apply call.
namespace catalogue {

enum class EffectKind { Direct, Gamma, Sliders };

struct SliderSpec {
    QString label;
    int min;
    int max;
    QString property;   // the view's default-parameter property giving the initial value
    QString legend;     // tooltip naming the codes of a coded parameter; empty for none
};

// The values an operation is called with: the three sliders and the gamma text's number.
struct EffectValues {
    int s1 = 0;
    int s2 = 0;
    int s3 = 0;
    float gamma = 1.0f;

    bool operator==(const EffectValues &) const = default;
};

struct EffectEntry {
    QString word;
    QString title;
    EffectKind kind;
    QString directName;                // label of a direct effect
    std::vector<SliderSpec> sliders;   // one to three for slider effects
    // Apply: the operation on a view (the main view), as one of its own edits.
    std::function<bool(ImageView &, const EffectValues &)> run;
    // Preview: the same operation on a bare image, safe to run off the user-interface thread.
    std::function<Result<QImage>(const QImage &, const EffectValues &)> compute;
    // What the operation reads around a pixel with these values, so a preview of a large
    // page can compute only the part shown and still give exactly what Apply gives there.
    std::function<preview::Reach(const EffectValues &)> reach;
};

// Every entry, in the order of the table.
const std::vector<EffectEntry> &entries();
// The entry of word (exact, case-sensitive), or nullptr.
const EffectEntry *find(const QString &word);

} // namespace catalogue
