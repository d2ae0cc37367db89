#pragma once

#include <QString>

#include <optional>

// Checks on what the user types into the archive windows.
namespace archive {

// Identifiers, indices, logins and hosts are kept trimmed and upper-cased.
QString normalisedEntry(const QString &text);

// The protocol separates fields with bare commas and escapes nothing.
bool hasComma(const QString &text);

enum class PortCheck {
    Valid,        // a whole number from 1 to 65535
    Empty,
    NotNumeric,
    OutOfRange,   // numeric, but no TCP port (a fraction, a sign, zero or too large)
};
PortCheck checkPort(const QString &text);

// The port a checked text names (0 when it names none).
quint16 portNumber(const QString &text);

// A maximum length given by the login ("8"); empty when none or not usable. Zero means
// no limit.
std::optional<int> maxLengthFromLogin(const QString &text);

} // namespace archive
