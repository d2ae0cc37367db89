#pragma once

#include <cmath>

// Conversions to whole numbers round to the nearest integer, halves to the even one.
inline int roundHalfEven(double value)
{
    return int(std::nearbyint(value));
}
