#pragma once

#include <QFont>
#include <QString>

class QFontMetrics;
class QLabel;

// The caption under a thumbnail: " N. NAME" (a blank, the file's number, a full stop, a
// blank, its name). The caption's font is made small enough for the label's height, so that
// no part of a letter is cut off. Where the label is too narrow the name gives way to an
// ellipsis, never the number; the whole caption is then the label's tooltip.
void setThumbCaption(QLabel *caption, qint64 number, const QString &name);

// The same for a caption drawn rather than shown in a label: the font a caption of the given
// height takes, the whole caption, and the caption as it fits the width in that font.
QFont thumbCaptionFont(QFont font, int height);
QString thumbCaption(qint64 number, const QString &name);
QString fittedThumbCaption(const QFontMetrics &metrics, int width, qint64 number, const QString &name);
