/*
 * Encodes a list of annotations into a little-endian byte block and decodes such blocks back,
 * checking every length, count, coordinate and picture against a cap. encodeLayer writes a header
 * (tag, version, zero flags, count) and then each annotation as a kind byte plus a length-prefixed
 * body from writeBody. decodeLayer checks the header, then hands each body to readBody through a
 * sub-reader limited to that record's length. ByteReader keeps the first failure, and that message
 * becomes the text of the failed result. writeBody and readBody must keep the same field order,
 * and writeBody clamps coordinates, text and point sizes to the limits readBody checks.
 */
#include "platform/annotation/AnnotationFormat.h"

#include "platform/codec/PngChunks.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace annotation {

namespace {

constexpr char kMagic[4] = {'S', 'V', 'A', 'N'};
constexpr quint8 kFontStyleBits = 0x0F;

const QString kNotOurs = QStringLiteral("The stored annotations are not in a format Image Sorvane knows.");
const QString kNewer = QStringLiteral("The stored annotations were written by a newer version of Image Sorvane.");
const QString kDamaged = QStringLiteral("The stored annotations are damaged (%1).");

// Appends fixed-size values in little-endian order; a byte array or string goes out as a u32
// length followed by its bytes, which is the shape ByteReader::bytes expects.
class ByteWriter {
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v) { raw(qToLittleEndian(v)); }
    void u32(quint32 v) { raw(qToLittleEndian(v)); }
    void i32(qint32 v) { raw(qToLittleEndian(v)); }
    void f64(double v)
    {
        // The double's bit pattern is copied into an integer so it can be byte-swapped like any
        // other value.
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        raw(qToLittleEndian(bits));
    }
    void bytes(const QByteArray &b)
    {
        u32(quint32(b.size()));
        m_out.append(b);
    }
    void string(const QString &s) { bytes(s.toUtf8()); }
    QByteArray &data() { return m_out; }

private:
    template <typename T>
    void raw(T v) { m_out.append(reinterpret_cast<const char *>(&v), sizeof v); }
    QByteArray m_out;
};

// Reads from a byte range and remembers the first failure; every read after a failure
// yields zeroes, so the parser can check once per record instead of after each field.
class ByteReader {
public:
    ByteReader(const char *data, qsizetype size) : m_data(data), m_left(size) {}

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    qsizetype left() const { return m_left; }
    // Only the first message is kept. Zeroing m_left makes every later take and sub fail, so reads
    // after a failure return zeroes.
    void fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        m_left = 0;
    }

    quint8 u8() { quint8 v = 0; take(&v, 1); return v; }
    quint16 u16() { quint16 v = 0; take(&v, 2); return qFromLittleEndian(v); }
    quint32 u32() { quint32 v = 0; take(&v, 4); return qFromLittleEndian(v); }
    qint32 i32() { qint32 v = 0; take(&v, 4); return qFromLittleEndian(v); }
    double f64()
    {
        quint64 bits = 0;
        take(&bits, 8);
        bits = qFromLittleEndian(bits);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A coordinate: finite and within the cap.
    double coordinate()
    {
        const double v = f64();
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
            fail(QStringLiteral("a coordinate is out of range"));
        // After a failure the caller gets 0 rather than the bad value, so a rejected coordinate
        // never reaches a rectangle or point.
        return failed() ? 0 : v;
    }
    QByteArray bytes(qsizetype cap, const char *what)
    {
        const quint32 n = u32();
        if (failed())
            return {};
        // Both sides are widened to quint64 so the unsigned length and the signed cap compare
        // without sign surprises.
        if (n > quint64(cap)) {
            fail(QStringLiteral("%1 is too long").arg(QLatin1String(what)));
            return {};
        }
        if (n > quint64(m_left)) {
            fail(QStringLiteral("%1 runs past the end").arg(QLatin1String(what)));
            return {};
        }
        QByteArray out(m_data, qsizetype(n));
        m_data += n;
        m_left -= n;
        return out;
    }
    QString string(qsizetype cap, const char *what)
    {
        const QByteArray raw = bytes(cap, what);
        // With a stateless decoder, a sequence cut off at the end of the bytes is reported as an
        // error instead of being held for a later call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(raw);
        if (decoder.hasError()) {
            fail(QStringLiteral("%1 is not valid text").arg(QLatin1String(what)));
            return {};
        }
        return text;
    }
    // A sub-reader over the next n bytes, which this reader then skips.
    ByteReader sub(qsizetype n)
    {
        // On overflow this returns an empty reader, so the parser still has a reader to hand to
        // readBody. The outer reader is already failed at that point, and the caller checks it
        // first.
        if (n > m_left) {
            fail(QStringLiteral("a record runs past the end"));
            return ByteReader(m_data, 0);
        }
        ByteReader r(m_data, n);
        m_data += n;
        m_left -= n;
        return r;
    }

private:
    void take(void *out, qsizetype n)
    {
        if (failed())
            return;
        if (n > m_left) {
            fail(QStringLiteral("the data ends early"));
            return;
        }
        std::memcpy(out, m_data, size_t(n));
        m_data += n;
        m_left -= n;
    }

    const char *m_data;
    qsizetype m_left;
    QString m_error;
};

QByteArray encodePicture(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A write failure gives empty bytes, the same as a null picture.
    if (!writer.write(picture))
        return {};
    return png;
}

// Decodes PNG bytes with the size checked before any pixel memory is taken.
QImage decodePicture(const QByteArray &png, ByteReader &in)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    // The chunk check runs before QImageReader sees the data. The size is then read from the
    // header and capped before read() allocates any pixels.
    if (Status s = imaging::png::checkChunks(buffer); !s) {
        in.fail(QStringLiteral("a picture is damaged: %1").arg(s.error()));
        return {};
    }
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide
        || qint64(size.width()) * size.height() > kMaxPicturePixels) {
        in.fail(QStringLiteral("a picture has an unusable size"));
        return {};
    }
    QImage picture = reader.read();
    // A decoded size that differs from the header's size is treated as unreadable.
    if (picture.isNull() || picture.size() != size)
        in.fail(QStringLiteral("a picture cannot be read"));
    return picture;
}

// The writer keeps every coordinate within what the reader accepts.
double storable(double v)
{
    // NaN and infinities become 0, and anything else is clamped into plus or minus kMaxCoordinate,
    // the range ByteReader::coordinate accepts.
    return std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : 0.0;
}

void writeBody(ByteWriter &out, const Annotation &a)
{
    const Attributes &t = a.attributes;
    for (quint32 c : {t.penColor, t.textColor, t.backColor, t.fillColor, t.transparentColor,
                      t.bevelLightColor, t.bevelShadowColor, t.hatchColor})
        out.u32(c);
    for (qint32 n : {t.penWidth, t.backStyle, t.penStyle, t.penFillStyle, t.textOrientation,
                     t.hatchStyle, t.textJustification})
        out.i32(n);

    // Kinds without a box write an all-zero box, because readBody rejects a non-box kind whose box
    // has any non-zero field. Boxes are normalized first so width and height are never negative.
    const QRectF box = usesBox(a.kind) ? a.rect.normalized() : QRectF();
    out.f64(storable(box.x()));
    out.f64(storable(box.y()));
    out.f64(std::max(0.0, storable(box.width())));
    out.f64(std::max(0.0, storable(box.height())));

    // Box kinds write zero points, matching readBody's rule that a box kind carries no points.
    const QList<QPointF> points = usesBox(a.kind) ? QList<QPointF>() : a.points;
    out.u32(quint32(points.size()));
    for (const QPointF &p : points) {
        out.f64(storable(p.x()));
        out.f64(storable(p.y()));
    }

    const bool textual = hasText(a.kind);
    out.string(textual ? a.text.left(kMaxTextChars) : QString());
    const FontFacts font = textual ? factsOf(a.font) : FontFacts{};
    out.string(font.family.left(kMaxFamilyChars));
    // Text kinds clamp the size into [0.1, kMaxPointSize], so it passes readBody's
    // positive-and-capped check.
    out.f64(textual ? std::clamp(font.pointSize, 0.1, kMaxPointSize) : font.pointSize);
    // Bit 1 is bold, 2 italic, 4 underline and 8 strike-out. These are the only bits within
    // kFontStyleBits.
    out.u8(quint8((font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0) | (font.strikeOut ? 8 : 0)));

    out.bytes(a.kind == Kind::Image ? encodePicture(a.picture) : QByteArray());
}

bool readBody(ByteReader &in, Annotation &a, qint64 &pointBudget)
{
    Attributes &t = a.attributes;
    for (quint32 *c : {&t.penColor, &t.textColor, &t.backColor, &t.fillColor, &t.transparentColor,
                       &t.bevelLightColor, &t.bevelShadowColor, &t.hatchColor}) {
        *c = in.u32();
        // Colours are limited to 24 bits, so any value with a high byte set fails.
        if (*c > 0xFFFFFF)
            in.fail(QStringLiteral("a colour is out of range"));
    }
    for (qint32 *n : {&t.penWidth, &t.backStyle, &t.penStyle, &t.penFillStyle, &t.textOrientation,
                      &t.hatchStyle, &t.textJustification})
        *n = in.i32();

    const double x = in.coordinate();
    const double y = in.coordinate();
    const double w = in.coordinate();
    const double h = in.coordinate();
    if (w < 0 || h < 0)
        in.fail(QStringLiteral("a box has a negative size"));
    if (!usesBox(a.kind) && (x != 0 || y != 0 || w != 0 || h != 0))
        in.fail(QStringLiteral("a line carries a box"));
    a.rect = QRectF(x, y, w, h);

    // The point count is checked against the layer-wide budget and against the bytes left before
    // anything is reserved. This keeps a forged count from forcing a huge allocation.
    const quint32 count = in.u32();
    if (in.failed())
        return false;
    if (count > quint64(pointBudget)) {
        in.fail(QStringLiteral("too many points"));
        return false;
    }
    // Each point is two doubles, 16 bytes. For example, 3 points need 48 bytes left in this
    // record.
    if (qint64(count) * 16 > in.left()) {
        in.fail(QStringLiteral("the points run past the end"));
        return false;
    }
    pointBudget -= count;
    // Box kinds must carry no points. Other kinds need at least minimumPoints(kind), and a Line
    // exactly 2, so a 3-point line is rejected.
    if (usesBox(a.kind) ? count != 0 : (int(count) < minimumPoints(a.kind) || (a.kind == Kind::Line && count != 2))) {
        in.fail(QStringLiteral("an annotation has the wrong number of points"));
        return false;
    }
    a.points.reserve(qsizetype(count));
    for (quint32 i = 0; i < count && !in.failed(); ++i) {
        const double px = in.coordinate();
        const double py = in.coordinate();
        a.points.append(QPointF(px, py));
    }

    a.text = in.string(kMaxTextBytes, "a text");
    FontFacts font;
    font.family = in.string(kMaxFamilyBytes, "a font name");
    font.pointSize = in.f64();
    const quint8 style = in.u8();
    if (in.failed())
        return false;
    if (!std::isfinite(font.pointSize) || font.pointSize <= 0 || font.pointSize > kMaxPointSize)
        in.fail(QStringLiteral("a font size is out of range"));
    if (style & ~kFontStyleBits)
        in.fail(QStringLiteral("a font style is unknown"));
    // Text and a font name are accepted only on text kinds, and only text kinds get a font built
    // from the stored facts.
    if (!hasText(a.kind) && (!a.text.isEmpty() || !font.family.isEmpty()))
        in.fail(QStringLiteral("a shape carries text"));
    font.bold = style & 1;
    font.italic = style & 2;
    font.underline = style & 4;
    font.strikeOut = style & 8;
    if (hasText(a.kind))
        a.font = fontFrom(font);

    const QByteArray png = in.bytes(kMaxPictureBytes, "a picture");
    if (in.failed())
        return false;
    // An image annotation must carry a non-empty picture, and no other kind may carry one.
    if (a.kind == Kind::Image) {
        if (png.isEmpty())
            in.fail(QStringLiteral("an image annotation has no picture"));
        else
            a.picture = decodePicture(png, in);
    } else if (!png.isEmpty()) {
        in.fail(QStringLiteral("a shape carries a picture"));
    }
    return !in.failed();
}

qint64 pointsIn(const QList<Annotation> &items)
{
    qint64 n = 0;
    for (const Annotation &a : items)
        n += a.points.size();
    return n;
}

} // namespace

// Applies the same two caps decodeLayer enforces, annotation count and total points, to the
// combined list.
bool layerCanTake(const QList<Annotation> &layer, const QList<Annotation> &adding)
{
    return layer.size() + adding.size() <= kMaxAnnotations
        && pointsIn(layer) + pointsIn(adding) <= kMaxPointsPerLayer;
}

QByteArray encodeLayer(const QList<Annotation> &items)
{
    ByteWriter out;
    out.data().append(kMagic, sizeof kMagic);
    out.u16(kFormatVersion);
    // The flags word is always written as 0; decodeLayer refuses any other value.
    out.u16(0);
    out.u32(quint32(items.size()));
    for (const Annotation &a : items) {
        // Each body is built in its own writer so its exact length can prefix it; the reader
        // relies on that length to bound the record.
        ByteWriter body;
        writeBody(body, a);
        out.u8(quint8(a.kind));
        out.bytes(body.data());
    }
    return out.data();
}

Result<QList<Annotation>> decodeLayer(const QByteArray &block)
{
    // A block shorter than the tag, or one with a different tag, is reported as foreign rather
    // than damaged.
    if (block.size() < qsizetype(sizeof kMagic) || std::memcmp(block.constData(), kMagic, sizeof kMagic) != 0)
        return Result<QList<Annotation>>::failure(kNotOurs);
    ByteReader in(block.constData() + sizeof kMagic, block.size() - qsizetype(sizeof kMagic));
    const quint16 version = in.u16();
    const quint16 flags = in.u16();
    const quint32 count = in.u32();
    if (in.failed())
        return Result<QList<Annotation>>::failure(kDamaged.arg(in.error()));
    // The version is tested before the flags, so a block from a newer version gets the
    // newer-version message even if its flags are set.
    if (version > kFormatVersion)
        return Result<QList<Annotation>>::failure(kNewer);
    if (version == 0 || flags != 0)
        return Result<QList<Annotation>>::failure(kNotOurs);
    if (count > quint32(kMaxAnnotations))
        return Result<QList<Annotation>>::failure(kDamaged.arg(QStringLiteral("too many annotations")));
    // The smallest record is far more than five bytes, so this bounds the count early.
    if (qint64(count) * 5 > in.left())
        return Result<QList<Annotation>>::failure(kDamaged.arg(QStringLiteral("the data ends early")));

    QList<Annotation> items;
    items.reserve(qsizetype(count));
    // One budget is shared by all records, so kMaxPointsPerLayer limits the whole layer, not each
    // annotation.
    qint64 pointBudget = kMaxPointsPerLayer;
    for (quint32 i = 0; i < count; ++i) {
        const quint8 kind = in.u8();
        const quint32 length = in.u32();
        if (in.failed())
            break;
        if (!isKindValue(kind)) {
            in.fail(QStringLiteral("an annotation is of an unknown kind"));
            break;
        }
        // A length larger than what is left is cut to left + 1. This still makes sub fail, but
        // keeps a 32-bit length from being narrowed wrongly. For example, with 10 bytes left and a
        // length of 4000000000, sub(11) fails with "a record runs past the end".
        ByteReader body = in.sub(qsizetype(std::min<quint64>(length, quint64(in.left()) + 1)));
        if (in.failed())
            break;
        Annotation a;
        a.kind = Kind(kind);
        if (!readBody(body, a, pointBudget)) {
            // The body's own message is copied to the outer reader, so the result reports the
            // first field that failed.
            in.fail(body.error());
            break;
        }
        // Any bytes the body leaves unread mean the record's length disagrees with its contents,
        // and the record is refused.
        if (body.left() != 0) {
            in.fail(QStringLiteral("a record is longer than its contents"));
            break;
        }
        items.append(std::move(a));
    }
    // Extra bytes after the counted records are rejected too, so a block must be consumed exactly.
    if (!in.failed() && in.left() != 0)
        in.fail(QStringLiteral("there are bytes after the last annotation"));
    if (in.failed())
        return Result<QList<Annotation>>::failure(kDamaged.arg(in.error()));
    return items;
}

} // namespace annotation
