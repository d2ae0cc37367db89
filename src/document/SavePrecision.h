#pragma once

#include <QList>
#include <QString>

class Document;
class QWidget;

// A save writes pages of 8 bits a sample. Before one, a document whose pages were read
// from a file that stores more (a scanner's 16-bit TIFF, a 16-bit PNG), as opened or as
// imported, asks the user whether to go on. True to go on: no such file lies behind the
// document or the pages to write (the first pagesToWrite), every page is copied as coded
// (copiedAsCoded[i], keeping all its bits), or the user said Yes.
bool confirmSaveKeeps8BitsPerSample(const Document &document, int pagesToWrite, QWidget *owner,
                                    const QList<bool> &copiedAsCoded = {});

// The question, with the file's name in place of %1.
extern const QString kSaveDropsPrecision;
