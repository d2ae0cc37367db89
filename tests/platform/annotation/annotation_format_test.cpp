/*
 * Checks that encodeLayer and decodeLayer turn a list of annotations into a byte block that starts
 * with "SVAN", and back again without loss. It also checks that decodeLayer refuses any damaged
 * block with a readable message and does not crash. Round trips use sampleAnnotations. Refusal
 * tests start from a valid encoding, then cut it short, mutate it at random, overwrite one field
 * at a fixed offset in a one-rectangle block, or encode shapes the decoder must reject. The offset
 * constants and the putU32, putF64 and crc32 helpers let each spoil case change one chosen field
 * and still keep the picture's own checksum valid.
 */
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/AnnotationSamples.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace annotation;

namespace {

// Offsets inside a block holding one rectangle (see AnnotationFormat.h).
constexpr int kCountAt = 8;
// The cases below show the layout: a 12-byte header with the magic at 0, the version at 4, the
// flags at 6 and the count at 8, then for each record a kind byte at 12, a 32-bit length from 13,
// and the body.
constexpr int kRecordLengthAt = 13;
constexpr int kBodyAt = 17;
constexpr int kPenWidthAt = kBodyAt + 32;
// The box is four doubles starting here, and the cases below spoil +16 as the width.
constexpr int kBoxAt = kBodyAt + 60;
constexpr int kPointCountAt = kBoxAt + 32;
// A rectangle stores no points, so its text length comes straight after the 4-byte point count.
constexpr int kTextLengthAt = kPointCountAt + 4;

// The offsets above are measured against this block: one rectangle with default attributes, no
// points and no text.
QByteArray oneRectangle()
{
    Annotation a;
    a.kind = Kind::Rectangle;
    a.rect = QRectF(1, 2, 3, 4);
    return encodeLayer({a});
}

// The caller must keep at plus 4, or plus 8 for putF64, inside b, because the bytes are
// overwritten in place and the block never grows.
void putU32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void putF64(QByteArray &b, int at, double v)
{
    quint64 bits;
    // memcpy copies the double's bit pattern unchanged, so NaN and infinity reach the block
    // exactly.
    std::memcpy(&bits, &v, 8);
    qToLittleEndian(bits, b.data() + at);
}

// PNG chunk checksum, so a spoiled header still passes libpng's own check.
quint32 crc32(const char *data, qsizetype n)
{
    // This is the bitwise reflected CRC-32 that PNG stores after each chunk, taken over the chunk
    // type and its data.
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < n; ++i) {
        c ^= quint8(data[i]);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Each field is compared on its own, besides sameContent, so a failure names the field that
// differs. Fonts are compared through factsOf and only for kinds where hasText holds.
void expectSame(const QList<Annotation> &got, const QList<Annotation> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i].sameContent(want[i]));
        EXPECT_EQ(got[i].attributes, want[i].attributes);
        EXPECT_EQ(got[i].rect, want[i].rect);
        EXPECT_EQ(got[i].points, want[i].points);
        EXPECT_EQ(got[i].text, want[i].text);
        if (hasText(want[i].kind)) {
            EXPECT_EQ(factsOf(got[i].font), factsOf(want[i].font));
        }
        EXPECT_EQ(got[i].picture, want[i].picture);
    }
}

} // namespace

TEST(AnnotationFormat, EveryKindAndAttributeRoundTripsExactly)
{
    const QList<Annotation> items = sampleAnnotations();
    const QByteArray block = encodeLayer(items);
    ASSERT_TRUE(block.startsWith("SVAN"));
    const auto back = decodeLayer(block);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    expectSame(*back, items);
    // Encoding the decoded list again must give the same bytes, so nothing is lost or rewritten on
    // the way back.
    EXPECT_EQ(encodeLayer(*back), block);   // one canonical encoding
}

TEST(AnnotationFormat, EveryTruncationIsRefusedCleanly)
{
    const QByteArray block = encodeLayer(sampleAnnotations());
    // Every proper prefix, from the empty block up to one byte short, must fail with a non-empty
    // message; the full size is left out because it is the valid block.
    for (qsizetype n = 0; n < block.size(); ++n) {
        const auto r = decodeLayer(block.left(n));
        ASSERT_FALSE(r.ok()) << "accepted a block cut to " << n << " of " << block.size() << " bytes";
        ASSERT_FALSE(r.error().isEmpty());
    }
}

TEST(AnnotationFormat, RandomMutationsNeverCrashOrHang)
{
    const QByteArray block = encodeLayer(sampleAnnotations());
    // The fixed seed makes the 4000 rounds the same on every run, so a failing mutation can be
    // reproduced.
    QRandomGenerator rng(20240607);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray m = block;
        // Each round makes one to four edits, each one of: a random byte, a single flipped bit,
        // removal of 1 to 8 bytes, or an inserted 0xFF.
        const int edits = 1 + int(rng.bounded(4));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(rng.bounded(quint32(m.size())));
            switch (rng.bounded(4)) {
            case 0: m[at] = char(rng.bounded(256)); break;
            case 1: m[at] = char(m[at] ^ (1 << rng.bounded(8))); break;
            case 2: m.remove(at, 1 + qsizetype(rng.bounded(8))); break;
            default: m.insert(at, char(0xFF)); break;
            }
            // Keeps m non-empty, so the next position pick has a range to choose from and m[at]
            // stays in bounds.
            if (m.isEmpty())
                m = block;
        }
        const auto r = decodeLayer(m);
        if (r.ok())
            ++accepted;
        else
            ASSERT_TRUE(r.error().startsWith(QStringLiteral("The stored annotations"))) << r.error().toStdString();
    }
    // Mutations inside colours or coordinates are still valid layers; most others are not.
    EXPECT_LT(accepted, 4000);
}

TEST(AnnotationFormat, HostileFieldsAreRefusedWithAMessage)
{
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> spoil;
        const char *message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"wrong magic", [](QByteArray &b) { b[0] = 'X'; }, "not in a format"},
        {"newer version", [](QByteArray &b) { b[4] = 2; }, "newer version"},
        {"version 0", [](QByteArray &b) { b[4] = 0; }, "not in a format"},
        {"flags set", [](QByteArray &b) { b[6] = 1; }, "not in a format"},
        {"huge count", [](QByteArray &b) { putU32(b, kCountAt, 0xFFFFFFFFu); }, "too many annotations"},
        {"count beyond data", [](QByteArray &b) { putU32(b, kCountAt, 5000); }, "ends early"},
        {"unknown kind", [](QByteArray &b) { b[12] = 11; }, "unknown kind"},
        {"kind zero", [](QByteArray &b) { b[12] = 0; }, "unknown kind"},
        {"record longer than data", [](QByteArray &b) { putU32(b, kRecordLengthAt, 0x7FFFFFFFu); }, "runs past"},
        {"record shorter than body", [](QByteArray &b) { putU32(b, kRecordLengthAt, 20); }, "ends early"},
        {"NaN coordinate", [=](QByteArray &b) { putF64(b, kBoxAt, nan); }, "coordinate"},
        {"infinite size", [=](QByteArray &b) { putF64(b, kBoxAt + 16, inf); }, "coordinate"},
        {"absurd coordinate", [](QByteArray &b) { putF64(b, kBoxAt + 8, 1e300); }, "coordinate"},
        {"negative width", [](QByteArray &b) { putF64(b, kBoxAt + 16, -5); }, "negative size"},
        {"huge point count", [](QByteArray &b) { putU32(b, kPointCountAt, 0xFFFFFFF0u); }, "too many points"},
        {"points on a box", [](QByteArray &b) { putU32(b, kPointCountAt, 1); }, "wrong number of points"},
        {"huge text length", [](QByteArray &b) { putU32(b, kTextLengthAt, 0x7FFFFFFFu); }, "too long"},
        {"text past the end", [](QByteArray &b) { putU32(b, kTextLengthAt, 1000); }, "runs past"},
        {"colour with high bits", [](QByteArray &b) { putU32(b, kBodyAt, 0x01000000u); }, "colour"},
        {"bytes after the last record", [](QByteArray &b) { b.append('\0'); }, "after the last"},
    };
    const QByteArray good = oneRectangle();
    ASSERT_TRUE(decodeLayer(good).ok());
    // Checks that the offset table matches the block before any case spoils it: the 32-bit value
    // at kPenWidthAt must read 0 here.
    ASSERT_EQ(qFromLittleEndian<qint32>(good.constData() + kPenWidthAt), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        c.spoil(bad);
        const auto r = decodeLayer(bad);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().contains(QLatin1String(c.message))) << r.error().toStdString();
    }
}

TEST(AnnotationFormat, ShapesThatCannotExistAreRefused)
{
    Annotation line;
    line.kind = Kind::Line;
    line.points = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(decodeLayer(encodeLayer({line})).ok());

    Annotation polygon;
    polygon.kind = Kind::Polygon;
    polygon.points = {{0, 0}, {1, 1}};
    EXPECT_FALSE(decodeLayer(encodeLayer({polygon})).ok());

    Annotation image;
    image.kind = Kind::Image;
    image.rect = QRectF(0, 0, 5, 5);
    const auto r = decodeLayer(encodeLayer({image}));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QLatin1String("no picture")));
}

TEST(AnnotationFormat, InvalidTextAndPictureBytesAreRefused)
{
    Annotation text;
    text.kind = Kind::Text;
    text.rect = QRectF(0, 0, 5, 5);
    text.text = QStringLiteral("abcd");
    text.font = QFont(QStringLiteral("Arial"));
    QByteArray block = encodeLayer({text});
    const qsizetype at = block.indexOf("abcd");
    ASSERT_GT(at, 0);
    // 0xC3 starts a two-byte UTF-8 sequence, but 'x' is not a continuation byte, so the stored
    // text is malformed while its length is unchanged.
    block[at + 1] = char(0xC3);   // a lead byte with no continuation
    block[at + 2] = 'x';
    auto r = decodeLayer(block);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QLatin1String("not valid text")));

    // A picture whose header claims a gigapixel.
    Annotation image = sampleAnnotations()[int(Kind::Image) - 1];
    block = encodeLayer({image});
    const qsizetype ihdr = block.indexOf("IHDR");
    ASSERT_GT(ihdr, 0);
    // Writes 60000 as both width and height into the IHDR data that follows the 4-byte chunk type.
    putU32(block, int(ihdr + 4), qToBigEndian<quint32>(60000));
    putU32(block, int(ihdr + 8), qToBigEndian<quint32>(60000));
    // The CRC covers the type plus the 13 IHDR data bytes, 17 in all, and sits right after them,
    // so the picture fails on its size and not on its checksum.
    putU32(block, int(ihdr + 17), qToBigEndian<quint32>(crc32(block.constData() + ihdr, 17)));
    r = decodeLayer(block);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QLatin1String("unusable size"))) << r.error().toStdString();
}

TEST(AnnotationFormat, AnEmptyLayerIsAHeaderOnly)
{
    const QByteArray block = encodeLayer({});
    // An empty list encodes to the header alone, with a count of zero and no records.
    EXPECT_EQ(block.size(), 12);
    const auto r = decodeLayer(block);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->isEmpty());
}

TEST(AnnotationFormat, TheAnnotationCapIsExact)
{
    Annotation a;
    a.kind = Kind::Rectangle;
    a.rect = QRectF(1, 2, 3, 4);
    // Exactly kMaxAnnotations records must decode; adding one more must be refused, even though
    // the encoder writes it.
    QList<Annotation> items(kMaxAnnotations, a);
    const auto full = decodeLayer(encodeLayer(items));
    ASSERT_TRUE(full.ok()) << full.error().toStdString();
    EXPECT_EQ(full->size(), kMaxAnnotations);
    items.append(a);
    const auto over = decodeLayer(encodeLayer(items));
    ASSERT_FALSE(over.ok());
    EXPECT_TRUE(over.error().contains(QLatin1String("too many annotations")));
}

TEST(AnnotationFormat, ThePointCapCountsTheWholeLayer)
{
    Annotation stroke;
    stroke.kind = Kind::Freehand;
    // Two strokes of kMaxPointsPerLayer / 2 points each stay within the layer cap. One more point
    // on each puts the total above it even when the cap is odd: half rounded down, times two, plus
    // two, is the cap plus one.
    stroke.points = QList<QPointF>(kMaxPointsPerLayer / 2, QPointF(1, 1));
    EXPECT_TRUE(decodeLayer(encodeLayer({stroke, stroke})).ok());
    stroke.points.append(QPointF(2, 2));
    const auto over = decodeLayer(encodeLayer({stroke, stroke}));
    ASSERT_FALSE(over.ok());
    EXPECT_TRUE(over.error().contains(QLatin1String("too many points")));
}
