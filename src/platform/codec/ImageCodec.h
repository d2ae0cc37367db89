#pragma once

#include "platform/base/Raster.h"
#include "platform/base/Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// The file side of the imaging view: recognises, reads and writes image files by the
// program's file-type codes (0..35). Every function here is safe on any input: a bad,
// truncated or hostile file yields a failure with a message, never a crash, a hang or
// a huge allocation. Nothing here touches widgets, so it is usable from any thread.
namespace imaging {

// Facts about one page, read without decoding its pixels.
struct FileInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    // As stored; a decoded page holds at most 8 bits a sample, so a save of a page with
    // more writes less than the file held. 0 when the format does not say.
    int bitsPerSample = 0;
    // A 1-bit page whose two colours are not black and white, as far as the file says so
    // without decoding (TIFF colour maps, the palettes of PNG, GIF and BMP headers).
    bool colouredBitonal = false;
    int fileType = 0;
    qint64 fileSize = 0;
    int resolutionUnit = 0;   // 0 no absolute unit, 1 none, 2 inches, 3 centimetres
    double resolutionX = 0;
    double resolutionY = 0;
};

struct DecodedPage {
    Raster raster;              // full size, or reduced when LoadRequest::reduceTo asked for it
    int fileType = 0;           // the file's type code
    QSize fullSize;             // the page's size in the file
    bool reduced = false;       // raster is a downscaled rendition, not the page itself
    QByteArray annotationBlock; // the page's stored annotation layer (TIFF only), empty if none
    QString damage;             // why the file is damaged when the page still decoded (shown as
                                // far as it goes), empty for a whole file
};

struct LoadRequest {
    int page = 1;              // 1-based
    // When valid, the caller only wants a rendition that fits this box (a thumbnail):
    // a codec may decode at reduced size, and 1-bit pages come back as grey (scale-to-grey)
    // so that they stay readable, or in colour when their two colours are not greys.
    QSize reduceTo;
};

// The save options a view carries (the format options of the save-as dialog).
struct SaveOptions {
    int fileType = 0;          // save-type code: 1 TGA, 2 PCX, 3 GIF, 4 TIFF, 5 BMP, 8 JPEG, 10 PNG,
                               // 21 PPM, 22 PGM, 23 PBM, 24 DCX, 33 CALS
    bool append = false;       // add the page after the file's last page (TIFF, DCX)
    int tiffCompression = 0;   // 0 none, 1 CCITT RLE, 2 G3 1D, 3 G4, 4 LZW, 5 PackBits, 6 JPEG, 7 Deflate, 8 G3 2D
    int jpegChrominance = 11;  // 0..255, larger = coarser chrominance quantisation
    int jpegLuminance = 8;     // 0..255, larger = coarser luminance quantisation
    bool jpegGrayscale = false;
    bool jpegProgressive = false;
    int jpegSubsampling = 2;   // 0 none, 1 horizontal, 2 both, 3 vertical
    int gifType = 0;           // 0 GIF89a, 1 GIF87a
    bool gifInterlaced = true;
    bool gifTransparent = false;
    quint32 gifTransparentColor = 0; // red + 256 * green + 65536 * blue
    bool pngInterlaced = false;
    int ppmFormat = 0;         // 0 binary, 1 ASCII
    int pgmFormat = 0;
    int pbmFormat = 0;
};

// Upper bounds on what a decoder may allocate for one page.
constexpr qint64 kMaxPixels = 400LL * 1000 * 1000;
constexpr qint64 kMaxDecodedBytes = 1600LL * 1024 * 1024;   // the decoders' shared memory budget (MemoryBudget.h)
// The largest side a GIF, TGA, PCX or BMP of 16-bit sizes can state.
constexpr int kMaxDimension = 65535;

// Sets library-wide limits (ImageMagick resources, Qt's reader allocation cap). Idempotent;
// every function below calls it, so callers need not.
void initialise();

// The file-type code of a file by its content (never its extension); 0 when the file is
// missing, unreadable or of a format this program does not know.
int detectFileType(const QString &path);

// Number of pages, without decoding pixels.
Result<int> pageCount(const QString &path);

// Pages a multi-page file declares that cannot be read because the file is cut short
// (a TIFF whose chain of pages leads out of the file): 0 for a whole file. pageCount counts
// only the pages that can be reached.
int unreadablePages(const QString &path);

// One page's facts, without decoding its pixels.
Result<FileInfo> fileInfo(const QString &path, int page);

// Whether any page of the file stores more than 8 bits a sample (16-bit PNG, PNM or TIFF,
// 12-bit or floating-point TIFF), which a decoded page cannot keep.
bool storesMoreThan8BitsPerSample(const QString &path);

// Decodes one page (and only that page) of a file.
Result<DecodedPage> loadPage(const QString &path, const LoadRequest &request);

// Starts decoding a page on a thread of its own, for a loadPage of it known to come soon
// (the file named on the command line, decoded while the window is being built). The next
// loadPage, if it asks for that page of that file, unchanged since, as request asks it,
// takes the result instead of decoding the page again; any other drops it. Only once the
// application object exists: the decode may load Qt's image plugins.
void decodeAhead(const QString &path, const LoadRequest &request);
// The same, decoded in the calling thread (a worker's that has more to do for that read).
void decodeAheadHere(const QString &path, const LoadRequest &request);

// Pages (and page renditions) this process has decoded so far, for tests and the benchmark.
quint64 pagesDecoded();

// The stored annotation block of one page, without decoding pixels (empty for files
// that keep none).
Result<QByteArray> readAnnotationBlock(const QString &path, int page);

// The stored annotation block of every page (empty entries for pages without one, and for
// files that keep none), one entry per page, without decoding pixels.
Result<QList<QByteArray>> readAnnotationBlocks(const QString &path);

// Writes a page. A new file is written beside its target and renamed over it only when
// complete, so a failed save leaves the old file as it was. With options.append the page
// is added after the last page of an existing file (or starts a new one). The annotation
// block is stored with the page in TIFF files and ignored by other formats.
Status savePage(const QString &path, const Raster &raster, const SaveOptions &options,
                const QByteArray &annotationBlock = {});

// Writes page `page` of the file `source` as savePage would, but without decoding it, when
// both are TIFF and the page is already coded the way options ask (the same compression,
// plain strips): a long document is saved without recoding its unchanged pages. False, with
// nothing written, when the page has to be decoded and saved with savePage instead.
Result<bool> savePageCopy(const QString &source, int page, const QString &path, const SaveOptions &options,
                          const QByteArray &annotationBlock = {});

// Whether the program can write files of this save type.
bool canWriteType(int saveType);

} // namespace imaging
