#pragma once

#include <QImage>
#include <QString>

// Image files made directly with libtiff and Qt, so the program's own writers are not
// what the tests read.

// A bitonal multi-page TIFF (CCITT Group 4), each page marked with its page number as a
// black block of (page x 10) pixels wide at the top-left.
void writeFaxTiff(const QString &path, int pages, int width = 200, int height = 260);

// A fax TIFF of `declared` pages cut off inside the directory of page `firstLost`, as an
// interrupted copy leaves it: the chain of pages leads out of the file there.
void writeCutShortFaxTiff(const QString &path, int declared, int firstLost);

// The page mark written by writeFaxTiff: the width of the black run at row 5.
int faxPageMark(const QImage &page);

// A colour JPEG written with Qt.
void writeJpeg(const QString &path, int width = 120, int height = 80);
