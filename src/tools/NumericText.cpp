#include "tools/NumericText.h"

#include <QRegularExpression>

#include <cmath>

namespace numeric {

bool isNumeric(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

double value(const QString &text)
{
    return isNumeric(text) ? text.trimmed().toDouble() : 0.0;
}

long long roundHalfEven(double v)
{
    return static_cast<long long>(std::nearbyint(v));
}

} // namespace numeric
