#pragma once

#include <QString>

class QFontMetrics;

namespace dialogs {

// What of a message a box shows so that it stays within the screen, its buttons on it.
struct FittedMessage {
    QString text;
    bool shortened = false;   // something was left out: the box offers the whole text besides
};

// The message as shown in a text block `width` pixels wide and at most `height` high, in
// the font of metrics: a run without a blank that is wider than the block (a path, a file
// name) keeps its start and its end around an ellipsis, and a text that would be taller is
// cut after what fits, with an ellipsis. Lines end at CR LF, CR or LF.
FittedMessage fitMessage(const QString &text, const QFontMetrics &metrics, int width, int height);

} // namespace dialogs
