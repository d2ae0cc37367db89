#pragma once

#include <QString>

class QLabel;

// The caption under a thumbnail: " N. NAME" (a blank, the file's number, a full stop, a
// blank, its name). The caption's font is made small enough for the label's height, so that
// no part of a letter is cut off. Where the label is too narrow the name gives way to an
// ellipsis, never the number; the whole caption is then the label's tooltip.
void setThumbCaption(QLabel *caption, qint64 number, const QString &name);
