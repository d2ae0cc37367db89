/*
 * Converts text to and from the wire's single-byte code page, one character per byte, and prepares
 * server text for showing to the user. toWire, fromWire, fitsWire and wireRefusal all go through
 * the same direct ranges and table. serverField and serverText cap the length and blank control
 * characters, so a long or binary reply stays readable in a message.
 */
#include "archive/WireText.h"

#include "archive/ArchiveMessages.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace archive {
namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of Windows-1252 equals Latin-1.
// Undefined codes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for a character, or -1 when the code page has none.
int byteFor(char16_t c)
{
    // ASCII and 0xA0 to 0xFF are their own byte. Any other character is looked up in the table,
    // and its index plus 0x80 is the byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QByteArray toWire(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int b = byteFor(c.unicode());
        // A character the code page lacks becomes '?', so toWire never fails; wireRefusal is what
        // reports such characters.
        bytes.append(b < 0 ? '?' : char(b));
    }
    return bytes;
}

QString fromWire(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Only 0x80 to 0x9F go through the table; every other byte is the character of the same
        // value.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kHighControls[b - 0x80]) : QChar(b));
    }
    return text;
}

namespace {

constexpr int kShownLineChars = 100;

// Control characters show as blanks.
void blankControls(QString &text, bool keepLineBreaks)
{
    for (QChar &c : text) {
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if ((c.unicode() < 0x20 || c.unicode() == 0x7F) && !(keepLineBreaks && lineBreak))
            c = QLatin1Char(' ');
    }
}

} // namespace

QString serverField(const QString &field)
{
    // Cut at 100 characters, with an ellipsis only when something was dropped. Line breaks are
    // blanked too, so a field stays on one line.
    QString shown = field.left(kShownLineChars);
    blankControls(shown, false);
    if (field.size() > kShownLineChars)
        shown += QChar(0x2026);
    return shown;
}

QString serverText(const QByteArray &bytes, qint64 wholeSize)
{
    // wholeSize counts bytes the reader dropped. Taking the maximum keeps the total right when the
    // caller passes less than the bytes shown.
    const qint64 whole = std::max<qint64>(wholeSize, bytes.size());
    constexpr int kLines = 4;
    constexpr int kLineChars = kShownLineChars;
    // Only the start is ever shown; the rest is not even converted.
    const QString text = fromWire(bytes.left(kLines * (kLineChars + 2)));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    QStringList shownLines = lines.mid(0, kLines);
    // For example, a 1000-byte reply with no line breaks converts 408 characters as one line. That
    // line is shown as its first 100 characters plus an ellipsis, and "(1000 characters in all)"
    // follows, grouped by the locale.
    bool cut = lines.size() > kLines || whole > text.size();
    for (QString &line : shownLines) {
        if (line.size() > kLineChars) {
            line = line.left(kLineChars) + QChar(0x2026);
            cut = true;
        }
    }
    // The last line shown goes on beyond what was read.
    if (whole > text.size() && lines.size() <= kLines && !shownLines.last().endsWith(QChar(0x2026)))
        shownLines.last() += QChar(0x2026);
    // When nothing was cut the text keeps its own line breaks; otherwise the kept lines are joined
    // with LF.
    QString shown = cut ? shownLines.join(QLatin1Char('\n')) : text;
    blankControls(shown, true);
    if (cut)
        shown += QStringLiteral("\n(%L1 characters in all)").arg(whole);
    return shown;
}

bool fitsWire(const QString &text)
{
    for (const QChar c : text) {
        if (byteFor(c.unicode()) < 0)
            return false;
    }
    return true;
}

QString wireRefusal(const QString &field, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // C0 controls, DEL and C1 controls are refused even where the code page has a byte for
        // them, and so is any character it lacks.
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        if (!control && byteFor(c) >= 0)
            continue;
        char32_t point = c;
        // A surrogate pair is reported as its one code point, for example U+1F600 rather than half
        // of it. A short code is padded to four digits, so 0x7 shows as U+0007.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            point = QChar::surrogateToUcs4(text[i], text[i + 1]);
        const QString code = QStringLiteral("U+") + QString::number(uint(point), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        return control ? msg::wireControlRefused(field, code)
                       : msg::wireCharacterRefused(field, QString::fromUcs4(&point, 1), code);
    }
    // Empty means every character of the text may be sent.
    return {};
}

} // namespace archive
