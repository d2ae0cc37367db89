/*
 * Builds one sample annotation per kind, from kFirstKind to kLastKind, and sets every attribute to
 * a value derived from the kind number. Each sample gets a box or a point list depending on
 * usesBox. Kinds with text also get text and a font, and the Image kind gets a small picture.
 */
#pragma once

#include "platform/annotation/Annotation.h"

#include <QImage>
#include <QPainter>

// One annotation of every kind, each with attributes that differ from every default, so
// a round trip that drops or mixes up a field shows.
inline QList<annotation::Annotation> sampleAnnotations()
{
    using namespace annotation;
    QList<Annotation> items;
    for (int k = kFirstKind; k <= kLastKind; ++k) {
        Annotation a;
        a.kind = Kind(k);
        Attributes &t = a.attributes;
        // For k = 2 the pen colour is 0x020406 and the pen width is 2. Every colour mixes in k, so
        // neighbouring kinds never share a value.
        t.penColor = 0x010203u * quint32(k);
        t.textColor = 0x102030u + quint32(k);
        t.backColor = 0x0A0B0Cu + quint32(k);
        t.fillColor = 0x00FFFFu - quint32(k);
        t.transparentColor = 0x123456u + quint32(k);
        t.bevelLightColor = 0xEEEEEEu - quint32(k);
        t.bevelShadowColor = 0x333333u + quint32(k);
        t.hatchColor = 0x445566u + quint32(k);
        t.penWidth = k;
        t.backStyle = 1 + k % 3;
        t.penStyle = k % 5;
        t.penFillStyle = k % 2 ? 9 : 7;
        // Cycles through 0, 900, 1800 and 2700 as k grows.
        t.textOrientation = (k % 4) * 900;
        t.hatchStyle = k % 6;
        t.textJustification = k % 3;
        if (usesBox(a.kind)) {
            // For k = 2 this gives (21, 20.25, 102, 50.75).
            a.rect = QRectF(10.5 * k, 20.25, 100 + k, 50.75);
        } else {
            // Line gets at least 2 points and other point kinds at least 5, more if minimumPoints
            // asks. Point i sits at x = i*7.5 + k, with y alternating between -4 and 9.25, so k =
            // 3, i = 1 gives (10.5, 9.25).
            const int n = std::max(minimumPoints(a.kind), a.kind == Kind::Line ? 2 : 5);
            for (int i = 0; i < n; ++i)
                a.points.append(QPointF(i * 7.5 + k, (i % 2) * 13.25 - 4));
        }
        if (hasText(a.kind)) {
            a.text = QStringLiteral("Kind %1 \u00e9\u4e2d\n2nd line").arg(k);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(9.5 + k);
            font.setBold(k % 2);
            font.setItalic(k % 3 == 0);
            font.setUnderline(true);
            font.setStrikeOut(k == int(Kind::Button));
            a.font = font;
        }
        if (a.kind == Kind::Image) {
            QImage picture(7, 5, QImage::Format_ARGB32);
            picture.fill(qRgba(10, 200, 30, 255));
            // One half-transparent pixel in an opaque fill lets a round trip show whether alpha
            // survives.
            picture.setPixel(3, 2, qRgba(255, 0, 0, 128));
            a.picture = picture;
        }
        items.append(a);
    }
    return items;
}
