#include "platform/codec/Truncation.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/HeaderChecks.h"

namespace imaging::formats {
namespace {

// Skips a chain of data sub-blocks starting at at; -1 when the chain runs off the end.
qint64 skipSubBlocks(const QByteArray &file, qint64 at)
{
    while (at < file.size()) {
        const int length = quint8(file[at]);
        if (length == 0)
            return at + 1;
        at += 1 + length;
    }
    return -1;
}

// Whether run-length data (RLE8, or RLE4 with fourBit) starting at at reaches the last of
// its rows before it ends: each row ended, or the end-of-bitmap code met on the last row.
bool runLengthReachesLastRow(const QByteArray &file, qint64 at, qint64 rows, bool fourBit)
{
    qint64 row = 0;
    while (at + 1 < file.size()) {
        const int count = quint8(file[at]);
        const int code = quint8(file[at + 1]);
        at += 2;
        if (count > 0)
            continue;   // a run of one colour
        if (code == 0) {            // end of the row
            if (++row >= rows)
                return true;
        } else if (code == 1) {     // end of the picture
            return row >= rows - 1;
        } else if (code == 2) {     // move right and down
            if (at + 1 >= file.size())
                return false;
            row += quint8(file[at + 1]);
            at += 2;
            if (row >= rows)
                return true;
        } else {                    // that many pixels as they are, padded to a whole word
            const qint64 bytes = fourBit ? (code + 1) / 2 : code;
            at += (bytes + 1) / 2 * 2;
        }
    }
    return false;
}

} // namespace

int gifPictureCount(const QByteArray &file)
{
    if (file.size() < 13)
        return -1;
    qint64 at = 13;
    const quint8 screenFlags = quint8(file[10]);
    if (screenFlags & 0x80)
        at += 3LL * (2 << (screenFlags & 7));
    int pictures = 0;
    bool pictureOpen = false;   // images drawn since the last picture ended
    int delay = 0;              // of the next image, as its Graphic Control Extension says
    while (at < file.size()) {
        const quint8 block = quint8(file[at]);
        if (block == 0x21) {
            if (at + 6 <= file.size() && quint8(file[at + 1]) == 0xF9 && quint8(file[at + 2]) >= 4)
                delay = header::le16(file, int(at + 4));
            at = skipSubBlocks(file, at + 2);
        } else if (block == 0x2c) {
            if (at + 10 > file.size())
                return -1;
            const quint8 imageFlags = quint8(file[at + 9]);
            at += 10;
            if (imageFlags & 0x80)
                at += 3LL * (2 << (imageFlags & 7));
            at = skipSubBlocks(file, at + 1); // after the LZW minimum code size
            // An image shown for a while ends its picture; one shown for no time is drawn
            // with the images after it.
            pictureOpen = delay == 0;
            pictures += delay > 0 ? 1 : 0;
            delay = 0;
        } else {
            // The trailer, or bytes that start no block (a writer's leftovers in its place,
            // or another file behind this one): the data stream ends there, as it does for
            // other readers (the frames' reader says what is wrong when no picture came first).
            return pictures + (pictureOpen ? 1 : 0);
        }
        if (at < 0)
            return -1;
    }
    return at == file.size() ? pictures + (pictureOpen ? 1 : 0) : -1;
}

bool gifComplete(const QByteArray &file)
{
    return gifPictureCount(file) >= 0;
}

bool bmpComplete(const QByteArray &file)
{
    const quint32 infoSize = header::le32(file, 14);
    if (infoSize < 40 || file.size() < 54)
        return true; // OS/2 headers: Qt's reader checks these itself
    const qint64 width = qint32(header::le32(file, 18));
    const qint64 height = qint32(header::le32(file, 22));
    const int bits = header::le16(file, 28);
    const quint32 compression = header::le32(file, 30);
    // Sizes past the caps are refused by the reader's own size check.
    if (std::abs(width) > kMaxDimension || std::abs(height) > kMaxDimension || bits > 64)
        return true;
    const qint64 offset = header::le32(file, 10);
    // Run-length data tells its end only as it is read: it must reach the last row, or
    // the rest of the page would be made up (and a few bytes could declare a huge page).
    if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4))
        return runLengthReachesLastRow(file, offset, std::abs(height), compression == 2);
    if (compression != 0 && compression != 3 && compression != 6)
        return true;
    const qint64 rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
    return offset + rowBytes * std::abs(height) <= file.size();
}

} // namespace imaging::formats
