#pragma once

#include <QString>

#include <optional>

// Numbers as the user reads and types them: with the decimal separator of the user's
// locale (QLocale's default), never grouped. What is typed may use that separator or a
// full stop alike. Files and the wire never go through here: what they hold does not
// depend on the locale.
namespace numbertext {

// value as text: format and precision as QString::number takes them.
QString shown(double value, char format = 'g', int precision = 6);

// A number text made by C rules (a full stop before the decimals) as the user reads it.
QString localised(const QString &cText);

// A number as typed: blanks around it, an optional sign, digits with one decimal separator
// (the user's or a full stop) and an optional exponent. Nothing when the text is no number.
std::optional<double> read(const QString &text);

// The text with the user's decimal separator put back to a full stop, for a library that
// reads C numbers; anything else in it is left as it is.
QString delocalised(const QString &text);

} // namespace numbertext
