#include "platform/codec/JpegMarkers.h"

#include <QFile>

#include <algorithm>

namespace imaging::detect {
namespace {

// Reads from the head already in memory, and from the file past its end; offsets count
// from base, where the JPEG starts in the file (0 but for a JPEG behind junk).
class MarkerSource {
public:
    MarkerSource(const QByteArray &head, const QString &path, qint64 base = 0)
        : m_head(head), m_file(path), m_base(base)
    {
        if (!path.isEmpty())
            m_open = m_file.open(QIODevice::ReadOnly);
    }

    QByteArray bytes(qint64 at, int count)
    {
        at += m_base;
        if (at + count <= m_head.size())
            return m_head.mid(int(at), count);
        if (!m_open || !m_file.seek(at))
            return {};
        return m_file.read(count);
    }

private:
    const QByteArray &m_head;
    QFile m_file;
    qint64 m_base = 0;
    bool m_open = false;
};

constexpr int kMaxSegments = 1000;
constexpr qint64 kMaxStrayBytes = 64 * 1024;

struct FrameFacts {
    bool exif = false;
    qint64 exifAt = -1;      // where the first EXIF segment's data starts (after "Exif\0\0")
    int exifLength = 0;
    bool progressive = false;
    int components = 0;
    qint64 firstScan = -1;   // offset of the first start-of-scan marker, -1 if not reached
    JpegFrame frame;
};

// The frame header's size and sampling factors: what libjpeg sizes its buffers by.
void readFrame(MarkerSource &source, qint64 at, quint8 code, JpegFrame &frame)
{
    const QByteArray head = source.bytes(at + 4, 6);
    if (head.size() < 6)
        return;
    const int count = quint8(head[5]);
    const QByteArray table = source.bytes(at + 10, 3 * count);
    if (table.size() < 3 * count)
        return;
    frame.height = quint8(head[1]) << 8 | quint8(head[2]);
    frame.width = quint8(head[3]) << 8 | quint8(head[4]);
    frame.progressive = code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce;
    frame.arithmetic = code >= 0xc9;
    frame.process = code;
    frame.precision = quint8(head[0]);
    frame.sampling.clear();
    for (int i = 0; i < count; ++i) {
        const int factors = quint8(table[3 * i + 1]);
        frame.sampling.append({std::max(1, factors >> 4), std::max(1, factors & 15)});
    }
}

FrameFacts walkSegments(MarkerSource &source)
{
    FrameFacts facts;
    bool &exif = facts.exif;
    bool &progressive = facts.progressive;
    int &components = facts.components;
    qint64 at = 2;
    qint64 skipped = 0;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        const QByteArray marker = source.bytes(at, 4);
        if (marker.size() < 2)
            break;
        if (quint8(marker[0]) != 0xff) {
            // Stray bytes between segments (a segment length a writer got wrong): libjpeg
            // skips them to the next marker, and so do we, within reason.
            if (++skipped > kMaxStrayBytes)
                break;
            ++at;
            --segment;
            continue;
        }
        const quint8 code = quint8(marker[1]);
        if (code == 0xff) { // fill byte before a marker
            ++at;
            continue;
        }
        if (code == 0x00) {
            // A stuffed zero is no marker: libjpeg passes over it looking for the next one.
            if ((skipped += 2) > kMaxStrayBytes)
                break;
            at += 2;
            --segment;
            continue;
        }
        if (code == 0xda) {
            facts.firstScan = at; // every frame header has been seen
            break;
        }
        if (code == 0xd9 || marker.size() < 4)
            break;
        if ((code >= 0xd0 && code <= 0xd8) || code == 0x01) {
            at += 2;
            continue;
        }
        const int length = quint8(marker[2]) << 8 | quint8(marker[3]);
        if (length < 2)
            break;
        if (code == 0xe1 && source.bytes(at + 4, 6) == QByteArray("Exif\0\0", 6) && !exif) {
            exif = true;
            facts.exifAt = at + 10;
            facts.exifLength = length - 8;
        }
        const bool frameHeader = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
        if (frameHeader) {
            progressive = code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce;
            const QByteArray frame = source.bytes(at + 4, 6);
            if (frame.size() == 6)
                components = quint8(frame[5]);
            readFrame(source, at, code, facts.frame);
        }
        at += 2 + length;
    }
    return facts;
}

} // namespace

qint64 jpegStart(const QByteArray &head, const QString &path)
{
    const qint64 at = head.indexOf(QByteArray("\xff\xd8\xff", 3));
    if (at <= 0)
        return at;
    // Bytes before the start are taken as junk only when what follows holds together as
    // a JPEG up to its first scan.
    MarkerSource source(head, path, at);
    return walkSegments(source).firstScan >= 0 ? at : -1;
}

int jpegTypeCode(const QByteArray &head, const QString &path)
{
    MarkerSource source(head, path);
    const FrameFacts facts = walkSegments(source);
    // Precedence: the colour model decides how a JPEG must be decoded, so CMYK wins over
    // everything; then EXIF (the camera-file variant, progressive or not); then the scan
    // order. A file whose frame header is never reached is taken as plain JPEG, and its
    // load reports what is wrong with it.
    if (facts.components == 4)
        return 31;
    if (facts.exif)
        return facts.progressive ? 28 : 27;
    return facts.progressive ? 11 : 8;
}

int jpegOrientation(const QString &path, qint64 start)
{
    const QByteArray none;
    MarkerSource source(none, path, start);
    if (source.bytes(0, 2) != QByteArray("\xff\xd8", 2))
        return 1;
    const FrameFacts facts = walkSegments(source);
    if (facts.exifAt < 0)
        return 1;
    // The EXIF data is a TIFF structure: a byte-order mark, the offset of its first
    // directory, and there the Orientation entry (tag 0x0112, one SHORT).
    const QByteArray exif = source.bytes(facts.exifAt, std::min(facts.exifLength, 64 * 1024));
    const bool little = exif.startsWith(QByteArray("II*\0", 4));
    if (!little && !exif.startsWith(QByteArray("MM\0*", 4)))
        return 1;
    auto number = [&](qint64 at, int size) -> qint64 {
        if (at < 0 || at + size > exif.size())
            return -1;
        qint64 value = 0;
        for (int i = 0; i < size; ++i)
            value |= qint64(quint8(exif[int(at + (little ? i : size - 1 - i))])) << (8 * i);
        return value;
    };
    const qint64 directory = number(4, 4);
    const qint64 entries = number(directory, 2);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        if (number(entry, 2) != 0x0112)
            continue;
        const qint64 value = number(entry + 2, 2) == 3 ? number(entry + 8, 2) : -1;
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

bool jpegHasEndMarker(const QByteArray &file)
{
    // The end marker cannot occur inside entropy-coded data (a 0xff there is always
    // followed by 0x00 or a restart marker), but it can end an EXIF thumbnail that comes
    // before the first scan; so look for it after the first start-of-scan.
    MarkerSource source(file, QString());
    const qint64 scan = walkSegments(source).firstScan;
    return scan >= 0 && file.indexOf("\xff\xd9", scan) >= 0;
}

JpegFrame jpegFrame(const QString &path)
{
    const QByteArray none;
    MarkerSource source(none, path);
    if (source.bytes(0, 2) != QByteArray("\xff\xd8", 2))
        return {};
    return walkSegments(source).frame;
}

QString jpegUnsupportedKind(const JpegFrame &frame)
{
    switch (frame.process) {
    case 0xc3: case 0xc7: case 0xcb: case 0xcf:
        return QStringLiteral("a lossless JPEG");
    case 0xc5: case 0xc6: case 0xcd: case 0xce:
        return QStringLiteral("a hierarchical JPEG");
    default:
        break;
    }
    if (frame.valid() && frame.precision != 8)
        return QStringLiteral("a JPEG of %1 bits a sample").arg(frame.precision);
    return {};
}

namespace {

qint64 ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

} // namespace

qint64 jpegCoefficientBytes(const JpegFrame &frame)
{
    if (!frame.valid())
        return 0;
    int maxH = 1, maxV = 1;
    for (const auto &[h, v] : frame.sampling) {
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    // libjpeg keeps every component's 8 x 8 blocks of 64 two-byte coefficients, rounded
    // up to whole sampling units, for the whole frame.
    qint64 bytes = 0;
    for (const auto &[h, v] : frame.sampling) {
        const qint64 blocksWide = ceilDiv(ceilDiv(qint64(frame.width) * h, maxH), 8);
        const qint64 blocksHigh = ceilDiv(ceilDiv(qint64(frame.height) * v, maxV), 8);
        bytes += ceilDiv(blocksWide, h) * h * ceilDiv(blocksHigh, v) * v * 128;
    }
    return bytes;
}

qint64 jpegLeastHuffmanBytes(const JpegFrame &frame)
{
    if (!frame.valid() || frame.arithmetic)
        return 0;
    // Each block takes at least one bit of Huffman code in the first scan that covers it.
    return jpegCoefficientBytes(frame) / 128 / 8;
}

} // namespace imaging::detect
