#include "document/MenuIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Freedesktop icon names tried in order for each key.
const QHash<QString, QStringList> &themeNames()
{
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
        {QStringLiteral("selarrow"), {QStringLiteral("edit-select-symbolic"), QStringLiteral("edit-select")}},
        {QStringLiteral("selrect"), {QStringLiteral("edit-select-all-symbolic"), QStringLiteral("edit-select-all")}},
        {QStringLiteral("selmagnify"), {QStringLiteral("zoom-in-symbolic"), QStringLiteral("zoom-in")}},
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
    const QPen pen(QColor(46, 52, 54), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (key == QLatin1String("selhand")) {
        QPainterPath hand;
        hand.moveTo(7, 21);
        hand.lineTo(5, 13);
        hand.quadTo(5, 11, 7, 12);
        hand.lineTo(8, 14);
        for (int finger = 0; finger < 4; ++finger) {
            const double x = 8 + finger * 3;
            hand.lineTo(x, 6);
            hand.quadTo(x + 1.5, 4, x + 3, 6);
        }
        hand.lineTo(20, 14);
        hand.quadTo(20, 21, 16, 21);
        hand.closeSubpath();
        p.drawPath(hand);
    } else {
        p.drawRect(QRectF(5, 3, 14, 18));
        const bool horizontal = key == QLatin1String("zoomwidth");
        if (horizontal) {
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(3, 12), QPointF(6, 15)}));
            p.drawPolyline(QPolygonF({QPointF(18, 9), QPointF(21, 12), QPointF(18, 15)}));
        } else {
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
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    for (const QString &name : themeNames().value(key)) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return drawnIcon(key);
}
