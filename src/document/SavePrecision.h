#pragma once

#include <QString>

class QWidget;
namespace imaging {
class HeldFile;
}

// A save writes pages of 8 bits a sample. Before one, a document read from a file that
// stores more (a scanner's 16-bit TIFF, a 16-bit PNG) asks the user whether to go on.
// True to go on: the file stores no more, or the user said Yes. sourceFile is the file
// the document's pages came from (null for a new or scanned document).
bool confirmSaveKeeps8BitsPerSample(const imaging::HeldFile *sourceFile, QWidget *owner);

// The question, with the file's name in place of %1.
extern const QString kSaveDropsPrecision;
