/*
 * Picks toolbar icons by key. toolButtonIcon tries the theme names listed for the key, in order.
 * When none of them exists, or the key has no entry, it falls back to drawnIcon, which paints a 24
 * by 24 pixmap. Before any lookup it may switch the icon theme for the whole application.
 */
#include "document/MenuIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Freedesktop icon names tried in order for each key.
const QHash<QString, QStringList> &themeNames()
{
    // Built once, on first use. Each key lists the symbolic name before the plain one, so a theme
    // with both gives the symbolic icon.
    static const QHash<QString, QStringList> names = {
        {QStringLiteral("scannew"), {QStringLiteral("scanner-symbolic"), QStringLiteral("scanner")}},
        {QStringLiteral("scanappend"), {QStringLiteral("list-add-symbolic"), QStringLiteral("list-add")}},
        {QStringLiteral("scaninsert"), {QStringLiteral("insert-object-symbolic"), QStringLiteral("insert-object")}},
        {QStringLiteral("scanoverwrite"), {QStringLiteral("view-refresh-symbolic"), QStringLiteral("view-refresh")}},
        {QStringLiteral("open"), {QStringLiteral("document-open-symbolic"), QStringLiteral("document-open")}},
        {QStringLiteral("save"), {QStringLiteral("document-save-symbolic"), QStringLiteral("document-save")}},
        {QStringLiteral("close"), {QStringLiteral("window-close-symbolic"), QStringLiteral("window-close")}},
        {QStringLiteral("album"), {QStringLiteral("folder-pictures-symbolic"), QStringLiteral("folder-pictures")}},
        {QStringLiteral("browse"), {QStringLiteral("folder-open-symbolic"), QStringLiteral("folder-open")}},
        {QStringLiteral("previous"), {QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")}},
        {QStringLiteral("next"), {QStringLiteral("go-next-symbolic"), QStringLiteral("go-next")}},
        {QStringLiteral("zoompage"), {QStringLiteral("zoom-fit-best-symbolic"), QStringLiteral("zoom-fit-best")}},
        {QStringLiteral("flip"), {QStringLiteral("object-flip-vertical-symbolic"), QStringLiteral("object-flip-vertical")}},
        {QStringLiteral("rotateleft"), {QStringLiteral("object-rotate-left-symbolic"), QStringLiteral("object-rotate-left")}},
        {QStringLiteral("rotateright"), {QStringLiteral("object-rotate-right-symbolic"), QStringLiteral("object-rotate-right")}},
        {QStringLiteral("selrect"), {QStringLiteral("edit-select-all-symbolic"), QStringLiteral("edit-select-all")}},
        {QStringLiteral("selmagnify"), {QStringLiteral("system-search-symbolic"), QStringLiteral("system-search")}},
        {QStringLiteral("annotation"), {QStringLiteral("document-edit-symbolic"), QStringLiteral("document-edit")}},
    };
    return names;
}

// A page with a double arrow across it (zoom to width or height), or a hand.
QIcon drawnIcon(const QString &key)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One dark pen serves every drawing: the hand is filled white and the pointer with the pen
    // colour.
    const QPen pen(QColor(46, 52, 54), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Only selhand and selarrow get their own shapes; every other key gets the page.
    if (key == QLatin1String("selhand")) {
        // An open hand: palm, four fingers and the thumb.
        p.setBrush(Qt::white);
        // The fingers are 3.2 pixels apart starting at x 6.5, and the outer two (0 and 3) start 2
        // pixels lower, at y 5.
        for (int finger = 0; finger < 4; ++finger)
            p.drawRoundedRect(QRectF(6.5 + finger * 3.2, 3 + (finger == 0 || finger == 3 ? 2 : 0), 2.8, 11), 1.4, 1.4);
        p.drawRoundedRect(QRectF(2.5, 11, 6, 2.8), 1.4, 1.4);
        // The palm is drawn last, so it covers the lower ends of the fingers and the thumb.
        p.drawRoundedRect(QRectF(6.5, 10, 12.6, 11), 3.5, 3.5);
    } else if (key == QLatin1String("selarrow")) {
        // The mouse pointer.
        p.setBrush(QColor(46, 52, 54));
        p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(7, 19), QPointF(11, 15), QPointF(14, 21),
                                 QPointF(16.5, 20), QPointF(13.5, 14), QPointF(19, 14)}));
    } else {
        p.drawRect(QRectF(5, 3, 14, 18));
        // zoomwidth gets the horizontal double arrow, and any other key gets the vertical one.
        const bool horizontal = key == QLatin1String("zoomwidth");
        if (horizontal) {
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(3, 12), QPointF(6, 15)}));
            p.drawPolyline(QPolygonF({QPointF(18, 9), QPointF(21, 12), QPointF(18, 15)}));
        } else {
            // The vertical arrow runs from y 1 to 23, past the page's top and bottom edges at 3
            // and 21.
            p.drawLine(QPointF(12, 1), QPointF(12, 23));
            p.drawPolyline(QPolygonF({QPointF(9, 4), QPointF(12, 1), QPointF(15, 4)}));
            p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(12, 23), QPointF(15, 20)}));
        }
    }
    return QIcon(pixmap);
}

} // namespace

QIcon toolButtonIcon(const QString &key)
{
    // With no theme set, or only hicolor, the theme becomes Adwaita; QIcon's theme name is global,
    // so this affects lookups everywhere in the program.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // value() yields an empty list for an unknown key, so such keys go straight to the drawing.
    for (const QString &name : themeNames().value(key)) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return drawnIcon(key);
}
