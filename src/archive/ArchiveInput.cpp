/*
 * Checks and normalises text typed for the archive: entries are trimmed and upper-cased, ports are
 * judged as empty, non-numeric, out of range or valid, and a maximum length is read from login
 * text.
 */
#include "archive/ArchiveInput.h"

#include <cmath>

namespace archive {

QString normalisedEntry(const QString &text)
{
    return text.trimmed().toUpper();
}

bool hasComma(const QString &text)
{
    return text.contains(QLatin1Char(','));
}

PortCheck checkPort(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return PortCheck::Empty;
    bool numeric = false;
    // Parsed as a double first, so "1.5" or "1e3" counts as numeric yet fails toInt and is
    // OutOfRange, not NotNumeric; "+80" is OutOfRange too.
    const double value = t.toDouble(&numeric);
    if (!numeric)
        return PortCheck::NotNumeric;
    bool whole = false;
    const int port = t.toInt(&whole);
    if (!whole || std::isnan(value) || port < 1 || port > 65535 || t.startsWith(QLatin1Char('+')))
        return PortCheck::OutOfRange;
    return PortCheck::Valid;
}

quint16 portNumber(const QString &text)
{
    // Any rejected text gives 0: "70000" fails the range and yields 0.
    return checkPort(text) == PortCheck::Valid ? quint16(text.trimmed().toInt()) : quint16(0);
}

std::optional<int> maxLengthFromLogin(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int value = t.toInt(&ok);
    // Only 0 to 32767 is kept; "-1" or "40000" give no value.
    if (t.isEmpty() || !ok || value < 0 || value > 32767)
        return std::nullopt;
    return value;
}

} // namespace archive
