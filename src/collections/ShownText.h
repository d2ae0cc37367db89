#pragma once

#include <QString>

// A text as a list cell, tooltip or label shows it. An album line may be megabytes long;
// laying all of it out would take the window minutes and gigabytes for a line no screen can
// show, so only its start is shown.
inline QString shownText(const QString &text)
{
    constexpr qsizetype kShown = 1000;
    return text.size() <= kShown ? text : text.left(kShown) + QChar(0x2026);
}
