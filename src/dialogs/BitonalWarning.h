#pragma once

#include <QString>

class QWidget;

// Colour or grey pages written in a format that stores black and white only lose their
// colours; the user is told so before anything is written.
namespace bitonal {

// Whether a file of this save type and TIFF compression index holds 1-bit pages only
// (PBM, CALS, the CCITT compressions of TIFF).
bool isBitonalOnly(int saveType, int tiffCompression);

// Whether a file of this save type and TIFF compression index keeps colours (PGM keeps
// shades of grey only; PBM, CALS and the CCITT compressions black and white only).
bool holdsColour(int saveType, int tiffCompression);

// Asks before annotations that draw in colour are burnt into a page written as
// formatText, which cannot keep their colours; true to go on (OK), false for Cancel.
bool confirmAnnotationColourLoss(const QString &formatText, QWidget *owner);

// That question's text, as shown.
QString annotationColourLossMessage(const QString &formatText);

// Asks before pages of bitsPerPixel are written as formatText; true to go on (OK),
// false for Cancel. Nothing is asked (true) for 1-bit pages in black and white; 1-bit
// pages in two other colours (colouredBitonal) lose them, and are asked about.
bool confirmLoss(const QString &formatText, int bitsPerPixel, bool colouredBitonal, QWidget *owner);

// The warning's text, as shown.
QString lossMessage(const QString &formatText, int bitsPerPixel, bool colouredBitonal);

} // namespace bitonal
