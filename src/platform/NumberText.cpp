#include "platform/NumberText.h"

#include <QLocale>
#include <QRegularExpression>

namespace numbertext {

QString shown(double value, char format, int precision)
{
    return localised(QString::number(value, format, precision));
}

QString localised(const QString &cText)
{
    const QString point = QLocale().decimalPoint();
    if (point == QLatin1String("."))
        return cText;
    return QString(cText).replace(QLatin1Char('.'), point);
}

QString delocalised(const QString &text)
{
    const QString point = QLocale().decimalPoint();
    if (point == QLatin1String("."))
        return text;
    // In a comma locale "1,5" becomes "1.5", and a typed "1.5" is left as it is; "1,5.2" becomes
    // "1.5.2", which the pattern in read refuses.
    return QString(text).replace(point, QStringLiteral("."));
}

std::optional<double> read(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    const QString c = delocalised(text);
    if (!number.match(c).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern allows blanks around the number, so they are trimmed before parsing.
    const double value = c.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace numbertext
