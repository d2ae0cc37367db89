#pragma once

#include <QString>

class QLabel;

namespace archive {

// The widest a field's label is shown, in pixels of its font: the server names the index
// values, and a name of any length must leave the boxes and the buttons on the screen.
inline constexpr int kLabelMaxWidth = 240;

// Shows name followed by " :" on label, elided in the middle when it is longer than
// kLabelMaxWidth; the whole name is then the label's tool tip.
void setFieldLabel(QLabel *label, const QString &name);

// A field's name as a message says it: the whole name the label shows.
QString fieldLabelName(const QLabel *label);

} // namespace archive
