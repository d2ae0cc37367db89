#include "platform/FontDialog.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

#include <cstdlib>
#include <limits>

namespace dialogs {

namespace {

// The style of family that shows most of what was asked for: the nearest weight first (a
// bold that is asked for stays bold), then the slant. Qt's dialog would fall back on the
// first style it lists (Bold, on a face with only Book and Bold) when the exact one is not
// installed.
QString nearestStyle(const QString &family, QFont::Weight weight, bool italic)
{
    QString nearest;
    int best = std::numeric_limits<int>::max();
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont face = QFontDatabase::font(family, style, 12);
        const int distance = std::abs(face.weight() - weight) * 2 + (face.italic() == italic ? 0 : 1);
        if (distance < best) {
            best = distance;
            nearest = style;
        }
    }
    return nearest;
}

} // namespace

std::optional<FontChoice> showFontDialog(const QString &title, const FontChoice &initial, QWidget *owner)
{
    QFont font(initial.name);
    font.setPointSizeF(initial.size > 0 ? initial.size : 10);
    font.setBold(initial.bold);
    font.setItalic(initial.italic);
    font.setUnderline(initial.underline);
    font.setStrikeOut(initial.strikeout);
    // A face that is not installed would open the dialog on another face in its plain
    // style: it opens on the face that stands in for it.
    const bool standIn = !initial.name.isEmpty() && !QFontDatabase::hasFamily(initial.name);
    if (standIn)
        font.setFamily(QFontInfo(font).family());
    const QString shownStyle = nearestStyle(font.family(), font.weight(), initial.italic);
    if (!shownStyle.isEmpty())
        font.setStyleName(shownStyle);
    const QFont shown = shownStyle.isEmpty() ? font : QFontDatabase::font(font.family(), shownStyle, 12);

    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner, title);
    if (!ok)
        return std::nullopt;
    // The stand-in left as it was keeps the name asked for; the style left as it was keeps
    // the bold and italic asked for, though no installed face has them (Qt draws a bold or
    // slanted face from the upright one).
    const QString name = standIn && chosen.family() == font.family() ? initial.name : chosen.family();
    const bool styleKept = chosen.weight() == shown.weight() && chosen.italic() == shown.italic();
    return FontChoice{name,
                      chosen.pointSizeF(),
                      styleKept ? initial.bold : chosen.bold(),
                      styleKept ? initial.italic : chosen.italic(),
                      chosen.underline(),
                      chosen.strikeOut()};
}

} // namespace dialogs
