#pragma once

#include <QString>

// The four questions the program asks about a file-type code (0..35). Pure functions.

// The format's description; "Unknown Format" for 0, 29 and every code outside 0..35.
QString fnGetFormatDesc(int code);

// The TIFF compression index (0..8) the code stands for; 8 for every non-TIFF code.
int fnGetTifCompression(int code);

// The type a document of this code and page count is written back as; 0 when it cannot
// be written in its own format.
int fnGetSaveType(int code, int pageCount);

// Whether a document of this code can hold several pages.
bool fnIsMultiPageType(int code);

// Whether the program reads this format but cannot write it (EPS, ICO, PDF, RLE, WMF):
// such a document is saved as another type, through Save As.
bool fnIsReadOnlyType(int code);
