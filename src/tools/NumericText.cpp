/*
 * Thin wrappers over numbertext::read; a failed read counts as not numeric and as 0.
 */
#include "tools/NumericText.h"

#include "platform/NumberText.h"

#include <cmath>

namespace numeric {

bool isNumeric(const QString &text)
{
    return numbertext::read(text).has_value();
}

double value(const QString &text)
{
    return numbertext::read(text).value_or(0.0);
}

long long roundHalfEven(double v)
{
    // std::nearbyint follows the current rounding mode; under the default, 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<long long>(std::nearbyint(v));
}

} // namespace numeric
