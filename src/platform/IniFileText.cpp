#include "platform/IniFileText.h"

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QByteArray hex(uint value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

// A key or section name: letters, digits, "_", "-" and "." as they are, "/" as "\", any
// other character as %XX or %UXXXX.
QByteArray escapedKey(const QString &key)
{
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/')
            out += '\\';
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                 || c == u'-' || c == u'.')
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + hex(c, 2);
        else
            out += "%U" + hex(c, 4);
    }
    return out;
}

// A string value: control characters, quotes and backslashes escaped, the rest as UTF-8,
// in quotes where a comma, semicolon, equals sign or a blank at either end would change how
// it reads. A leading "@" is doubled: "@" starts a typed value.
QByteArray escapedValue(const QString &value)
{
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QByteArray out;
    bool needsQuotes = false;
    // After a \x escape a hexadecimal digit would be read as part of it.
    bool escapeNextIfDigit = false;
    qsizetype plainFrom = 0;
    auto flushPlain = [&](qsizetype to) {
        out += text.mid(plainFrom, to - plainFrom).toUtf8();
        plainFrom = to + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        const char *named = nullptr;
        switch (c) {
        case u'\a': named = "\\a"; break;
        case u'\b': named = "\\b"; break;
        case u'\f': named = "\\f"; break;
        case u'\n': named = "\\n"; break;
        case u'\r': named = "\\r"; break;
        case u'\t': named = "\\t"; break;
        case u'\v': named = "\\v"; break;
        case u'"': named = "\\\""; break;
        case u'\\': named = "\\\\"; break;
        default: break;
        }
        if (named) {
            flushPlain(i);
            out += named;
            escapeNextIfDigit = false;
        } else if (c <= 0x1F || (escapeNextIfDigit && isHexDigit(c))) {
            flushPlain(i);
            out += "\\x" + QByteArray::number(uint(c), 16);
            escapeNextIfDigit = true;
        } else {
            escapeNextIfDigit = false;
        }
    }
    flushPlain(text.size());
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

} // namespace

QByteArray iniFileText(const QMap<QString, QString> &values)
{
    QMap<QString, QMap<QString, QString>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()][it.key()] = it.value();
        else
            sections[it.key().left(slash)][it.key().mid(slash + 1)] = it.value();
    }
    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray name = escapedKey(section.key());
        if (name.isEmpty())
            name = "General";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            name = "%General";   // the keys of no section are read from [General]
        if (!text.isEmpty())
            text += '\n';
        text += '[' + name + "]\n";
        for (auto entry = section->cbegin(); entry != section->cend(); ++entry)
            text += escapedKey(entry.key()) + '=' + escapedValue(entry.value()) + '\n';
    }
    return text;
}
