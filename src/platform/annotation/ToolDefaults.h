#pragma once

#include "platform/annotation/Annotation.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <array>

namespace annotation {

// The attributes each drawing tool gives the annotations drawn with it, addressed by the
// attribute codes (1 pen colour ... 41 text justification). Values are kept as set, even
// outside the listed choices (a pen width of 12, a back style of 0): the drawing code
// reads unlisted values the way the property menus show them.
//
// Initial values:
//   text       black text on a white back, transparent back, no border, left justified
//   rectangle, ellipse, polygon
//              a yellow translucent fill (a highlighter) with a 1-pixel red outline
//   line, polyline, freehand
//              red, 2 pixels wide, solid, opaque
//   stamp      red text, 2-pixel red border, transparent back, bold 14 pt
//   image      no border, transparent back; white pixels of the picture are see-through
//              (signatures and logos scanned on white paper drop their background)
//   button     black text on a light grey face, white and dark grey bevels 2 pixels wide
//   every tool hatch none in black, orientation 0, solid pen, opaque pen fill
class ToolDefaults {
public:
    ToolDefaults();

    // Tools 4097..4106; any other tool reads as all zero and ignores sets.
    Attributes attributes(qint32 tool) const;
    // Attribute codes not listed above are ignored (set) or read 0 (get). Colours keep their
    // low 24 bits. AnnoAttrImage reads 1 while the image tool has a picture; setting it to 0
    // removes the picture (a picture itself is given with setImage).
    void set(qint32 tool, qint32 attribute, qint64 value);
    qint64 get(qint32 tool, qint32 attribute) const;

    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

    // The font and text a text, stamp or button annotation starts with.
    QFont fontFor(qint32 tool) const;
    QString textFor(qint32 tool) const;

    QString stampText;
    QString buttonText;
    QFont textFont;
    QFont stampFont;
    QFont buttonFont;

    // "Received: " with today's date in the system's short form and one blank.
    static QString receivedStampText();

private:
    Attributes *find(qint32 tool);
    const Attributes *find(qint32 tool) const;

    std::array<Attributes, kLastKind> m_tools;
    QImage m_image;
};

} // namespace annotation
