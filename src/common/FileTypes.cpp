/*
 * Answers the file-type questions from one table indexed by code, with rowFor as the single bounds
 * check. Codes outside 0..35 get no row, and each function then returns its own fallback: row 0's
 * description, compression 8, save type 0, or not multi-page. fnIsReadOnlyType does not use the
 * table and lists its codes directly.
 */
#include "common/FileTypes.h"

#include <array>

namespace {

// One code's facts: its description, its TIFF compression index, the type it is saved as with one
// page and with two or more, and whether it can hold several pages.
struct FileTypeRow {
    const char *description;
    int tiffIndex;
    int savedAsOnePage;
    int savedAsSeveralPages;
    bool multiPage;
};

// Indexed by file-type code.
constexpr std::array<FileTypeRow, 36> kFileTypes{{
    {"Unknown Format", 8, 0, 0, false},
    {"TGA - Truevision Targa", 8, 1, 1, false},
    {"PCX - Zsoft", 8, 2, 24, true},
    {"GIF - Compuserve", 8, 3, 3, false},
    {"TIF - Uncompressed", 0, 4, 4, true},
    {"BMP, DIB - OS/2 or Windows Bitmap", 8, 5, 5, false},
    {"WPG - WordPerfect Bitmap", 8, 6, 6, false},
    {"WMF - Windows Metafile", 8, 4, 4, false},
    {"JPG , JIF Compliant JPEG", 8, 8, 8, false},
    {"PIC - Compressed PIC", 8, 25, 25, false},
    {"PNG - Portable Network Graphics", 8, 10, 10, false},
    {"JPG - Progressive JPEG", 8, 8, 8, false},
    {"RLE - Run Length Encoded", 8, 4, 4, false},
    {"TIF - CCITT Run Length Encoded", 1, 4, 4, true},
    {"TIF - CCITT Group 3 Fax (1D)", 2, 4, 4, true},
    {"TIF - CCITT Group 4 Fax", 3, 4, 4, true},
    {"TIF - LZW Compressed", 4, 0, 0, true},
    {"TIF - Pack Bits Compressed", 5, 4, 4, true},
    {"TIF - JPEG Compressed", 6, 4, 4, true},
    {"TIF - Deflate Compressed", 7, 4, 4, true},
    {"ICO - Windows Icon", 8, 4, 4, false},
    {"PPM - Portable Pixmap", 8, 21, 21, false},
    {"PGM - Portable Graymap", 8, 22, 22, false},
    {"PBM - Portable Bitmap", 8, 23, 23, false},
    {"DCX - Zsoft Multiple Page", 8, 2, 24, true},
    {"EPIC - Enhanced PIC", 8, 25, 25, false},
    {"TIF - CCITT Group 3 Fax (2D)", 8, 4, 4, true},
    {"EXIF - JPEG EXIF", 8, 8, 8, false},
    {"EXIF - JPEG EXIF Progressive", 8, 8, 8, false},
    {"Unknown Format", 8, 0, 0, false},
    {"PEPIC - EPIC Progressive", 8, 25, 25, false},
    {"JPEG CMYK", 8, 8, 8, false},
    {"MOD:CA", 8, 32, 32, false},
    {"CALS", 8, 33, 33, false},
    {"PDF - PDF File With Embedded TIFF", 8, 4, 4, false},
    {"EPS - Encapsulated Image", 8, 4, 4, false},
}};

const FileTypeRow *rowFor(int code)
{
    if (code < 0 || code >= int(kFileTypes.size()))
        return nullptr;
    return &kFileTypes[size_t(code)];
}

} // namespace

QString fnGetFormatDesc(int code)
{
    const FileTypeRow *row = rowFor(code);
    return QString::fromLatin1(row ? row->description : kFileTypes[0].description);
}

int fnGetTifCompression(int code)
{
    const FileTypeRow *row = rowFor(code);
    return row ? row->tiffIndex : 8;
}

int fnGetSaveType(int code, int pageCount)
{
    const FileTypeRow *row = rowFor(code);
    if (!row)
        return 0;
    // The page count is compared as the document's 16-bit count; PCX and DCX need a page.
    const auto pages = static_cast<qint16>(pageCount);
    if ((code == 2 || code == 24) && pages < 1)
        return 0;
    // Example: code 2 with 3 pages is saved as 24 and with 1 page as 2; code 16 gives 0 for any
    // count.
    return pages >= 2 ? row->savedAsSeveralPages : row->savedAsOnePage;
}

bool fnIsMultiPageType(int code)
{
    const FileTypeRow *row = rowFor(code);
    return row && row->multiPage;
}

bool fnIsReadOnlyType(int code)
{
    return code == 7 || code == 12 || code == 20 || code == 34 || code == 35;
}
