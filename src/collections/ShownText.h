#pragma once

#include <QString>
#include <QUtf8StringView>

// A text as a list cell, tooltip or label shows it. An album line may be megabytes long;
// laying all of it out would take the window minutes and gigabytes for a line no screen can
// show, so only its start is shown.
inline constexpr qsizetype kShownCharacters = 1000;

inline QString shownText(const QString &text)
{
    return text.size() <= kShownCharacters ? text : text.left(kShownCharacters) + QChar(0x2026);
}

// The same for a text held as UTF-8: only the part shown is decoded, never the whole.
inline QString shownText(QUtf8StringView text)
{
    // Enough bytes for more characters than are shown (four at most make one), cut where a
    // character begins.
    constexpr qsizetype kEnough = 4 * kShownCharacters + 4;
    if (text.size() <= kEnough)
        return shownText(text.toString());
    qsizetype cut = kEnough;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return shownText(text.first(cut).toString());
}
