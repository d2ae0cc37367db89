#pragma once

#include <QString>

// How the editing dialogs read their text boxes.
namespace numeric {

// A number as typed: optional sign, digits with an optional decimal separator (the user's
// or a full stop) and exponent, blanks around it allowed. An empty text is not numeric.
bool isNumeric(const QString &text);
double value(const QString &text);   // 0 when not numeric
// Nearest whole number, halves to the even neighbour.
long long roundHalfEven(double v);

} // namespace numeric
