#pragma once

#include <QString>

class QLabel;

// The caption under a thumbnail: " N. NAME" (a blank, the file's number, a full stop, a
// blank, its name). Where the label is too narrow the name gives way to an ellipsis, never
// the number; the whole caption is then the label's tooltip.
void setThumbCaption(QLabel *caption, qint64 number, const QString &name);
