#pragma once

#include <QList>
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

// A page as the warning tells of it.
struct PageDepth {
    int bitsPerPixel = 24;
    bool colouredBitonal = false;   // 1 bit a pixel in two colours that are not black and white
    bool operator==(const PageDepth &) const = default;
};

// Whether a page written in black and white only loses something: every page deeper than
// 1 bit, and a 1-bit page in two other colours.
bool losesColours(const PageDepth &page);

// Asks before pages (every page to be written, in order) are written as formatText; true
// to go on (OK), false for Cancel. Nothing is asked (true) when no page loses colours.
bool confirmLoss(const QString &formatText, const QList<PageDepth> &pages, QWidget *owner);

// The warning's text, as shown: of "the image" for a document of one page, and naming every
// page that loses colours, with its depth, for a document of several.
QString lossMessage(const QString &formatText, const QList<PageDepth> &pages);

} // namespace bitonal
