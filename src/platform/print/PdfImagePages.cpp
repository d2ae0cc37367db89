/*
 * Turns page pictures into PDF image objects and writes them into a PDF one page at a time.
 * codePdfImage chooses a coding from the picture's pixel format, and the caller hands each result
 * to PdfImagePages, calling open once, then addPage for each page, then finish. Objects are
 * numbered as they are created, and each object's offset comes from a running count of bytes
 * written, which builds the cross-reference table at the end. Output gathers in a buffer; after
 * the first failure nothing more is written and finish does not commit the file.
 */
#include "platform/print/PdfImagePages.h"

#include <QBuffer>
#include <QPainter>
#include <QImageWriter>

#include <zlib.h>

namespace print {
namespace {

constexpr int kJpegQuality = 94;
// Scanned pages are mostly paper: a light Flate level codes them within a tenth of the
// default level's size at a third of its time, and a black-and-white page, all runs of
// equal bytes, codes as small again with run-length matches alone, faster still.
constexpr int kFlateLevel = 2;
// Pages are written in pieces of at least this much: a page of a fax document is a few
// kilobytes, and a write of the file for each piece of each page costs more than the page.
constexpr qsizetype kBufferBytes = 1024 * 1024;
// Object 1 is the catalogue and object 2 the page tree, which is written last.
constexpr int kCatalogue = 1;
constexpr int kPageTree = 2;

// Compresses in one call: the output is sized by deflateBound, the largest output zlib can give
// for this input, so Z_FINISH ends the stream at once. Any failure gives an empty array, which
// makes the PdfImage null.
QByteArray flate(const QByteArray &bytes, bool bitonal)
{
    z_stream stream {};
    // Window 15 and memory level 8 are zlib's defaults; only the level and strategy differ from a
    // plain deflateInit.
    if (deflateInit2(&stream, kFlateLevel, Z_DEFLATED, 15, 8, bitonal ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case; the stream's true length is total_out.
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// Rows packed to whole bytes, as PDF keeps them (a QImage pads them to 32 bits).
QByteArray packedRows(const QImage &image)
{
    // Bits per row rounded up to whole bytes: a 1700-pixel mono row takes (1700 + 7) / 8 = 213
    // bytes, and an RGB888 row of the same width takes 5100.
    const qsizetype rowBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
    QByteArray rows(rowBytes * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        memcpy(rows.data() + y * rowBytes, image.constScanLine(y), size_t(rowBytes));
    return rows;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 3);
}

QByteArray indexedSpace(const QList<QRgb> &table)
{
    QByteArray hex;
    for (QRgb c : table)
        hex += QByteArray::number(qRgb(qRed(c), qGreen(c), qBlue(c)) & 0xFFFFFF, 16).rightJustified(6, '0');
    // The number after the base space is the highest index, so a two-entry table gives 1.
    return "[/Indexed /DeviceRGB " + QByteArray::number(table.size() - 1) + " <" + hex + ">]";
}

PdfImage lossless(const QImage &image, const QByteArray &space, const QByteArray &decode = {})
{
    PdfImage out;
    out.width = image.width();
    out.height = image.height();
    // Only two depths reach here: 1 for mono pages and 8 per component for Grayscale8, Indexed8
    // and RGB888.
    out.bitsPerComponent = image.depth() == 1 ? 1 : 8;
    out.colourSpace = space;
    out.decode = decode;
    out.filter = "/FlateDecode";
    // Bitonal rows use Z_RLE, because their long runs of equal bytes need only run-length matches.
    out.data = flate(packedRows(image), image.depth() == 1);
    return out;
}

PdfImage jpeg(const QImage &image, const QByteArray &space)
{
    PdfImage out;
    out.width = image.width();
    out.height = image.height();
    out.colourSpace = space;
    out.filter = "/DCTDecode";
    QBuffer buffer(&out.data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    // A JPEG that fails to write leaves no data, so the image reads as null.
    if (!writer.write(image))
        out.data.clear();
    return out;
}

// A page with transparency prints as it shows: over white paper.
QImage overWhite(const QImage &page)
{
    QImage flat(page.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    flat.setDotsPerMeterX(page.dotsPerMeterX());
    flat.setDotsPerMeterY(page.dotsPerMeterY());
    // drawImage blends transparent pixels over the white fill; the copied resolution keeps the
    // page's physical size.
    QPainter(&flat).drawImage(0, 0, page);
    return flat;
}

} // namespace

PdfImage codePdfImage(const QImage &page, Coding coding)
{
    if (page.isNull())
        return {};
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    if (page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB) {
        // MonoLSB stores bits in the opposite order to PDF, so it is converted to Format_Mono
        // first.
        const QImage mono = page.format() == QImage::Format_Mono ? page : page.convertToFormat(QImage::Format_Mono);
        const QList<QRgb> table = mono.colorTable();
        // Alpha is forced to full so a table entry counts as black or white whatever its alpha.
        auto opaque = [](QRgb c) { return c | 0xFF000000u; };
        if (table.size() == 2 && opaque(table[0]) == opaque(black) && opaque(table[1]) == opaque(white))
            return lossless(mono, "/DeviceGray");
        // With white at index 0, the Decode array [1 0] inverts each bit so a 1 bit draws as
        // black.
        if (table.size() == 2 && opaque(table[0]) == opaque(white) && opaque(table[1]) == opaque(black))
            return lossless(mono, "/DeviceGray", "[1 0]");   // a fax page: 1 is ink
        // Any other table, including a two-colour one, goes in as an indexed palette at 1 bit per
        // pixel.
        if (!table.isEmpty())
            return lossless(mono, indexedSpace(table));
    }
    // Grey palettes are excluded here so that the next branch codes them as plain grey.
    if (page.format() == QImage::Format_Indexed8 && !page.isGrayscale() && !page.hasAlphaChannel())
        return lossless(page, indexedSpace(page.colorTable()));
    if (page.isGrayscale() && !page.hasAlphaChannel()) {
        const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
        return coding == Coding::Lossless ? lossless(grey, "/DeviceGray") : jpeg(grey, "/DeviceGray");
    }
    // Transparent pages are flattened over white; opaque ones are made 32-bit RGB so both reach
    // the same path.
    const QImage flat = page.hasAlphaChannel() ? overWhite(page) : page.convertToFormat(QImage::Format_RGB32);
    if (coding == Coding::Lossless)
        return lossless(flat.convertToFormat(QImage::Format_RGB888), "/DeviceRGB");
    return jpeg(flat, "/DeviceRGB");
}

PdfImagePages::PdfImagePages(const QString &path)
    : m_file(path)
{
}

PdfImagePages::~PdfImagePages() = default;

void PdfImagePages::write(const QByteArray &bytes)
{
    // Once m_failure tests false, nothing more is buffered or counted.
    if (!m_failure)
        return;
    m_buffer += bytes;
    // m_written counts bytes passed in, including those still buffered, so it is the file offset
    // where the next byte will land.
    m_written += bytes.size();
    if (m_buffer.size() >= kBufferBytes)
        flush();
}

void PdfImagePages::flush()
{
    // The first failing write is kept in m_failure; the buffer is dropped either way.
    if (m_failure && !m_buffer.isEmpty())
        m_failure = m_file.write(m_buffer);
    m_buffer.clear();
}

int PdfImagePages::newObject()
{
    // Numbers are 1-based and match the list's length; -1 marks an object whose offset is not yet
    // known.
    m_offsets.append(-1);
    return int(m_offsets.size());
}

void PdfImagePages::beginObject(int number)
{
    // Records the offset before the header is written, since the cross-reference entry points at
    // the "n 0 obj" line.
    m_offsets[number - 1] = m_written;
    write(QByteArray::number(number) + " 0 obj\n");
}

Status PdfImagePages::open()
{
    // On failure nothing is written, and the status is returned as is.
    if (m_failure = m_file.open(); !m_failure)
        return m_failure;
    // The second line is a comment of bytes above 127, which PDF readers and file tools take as a
    // sign of binary content.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    newObject();   // the catalogue
    // Object 2 is reserved now, so the catalogue can point at it although the page tree is written
    // in finish.
    newObject();   // the page tree
    beginObject(kCatalogue);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    return m_failure;
}

Status PdfImagePages::addPage(const QSizeF &paperPoints, const PdfImage &image, const QRectF &placePoints)
{
    QByteArray resources = "<< >>";
    QByteArray content;
    if (!image.isNull()) {
        // Each page gets its own picture, content and page objects, in that order; the picture's
        // number goes into the resources.
        const int picture = newObject();
        beginObject(picture);
        QByteArray head = "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width) + " /Height "
            + QByteArray::number(image.height) + " /ColorSpace " + image.colourSpace + " /BitsPerComponent "
            + QByteArray::number(image.bitsPerComponent) + " /Filter " + image.filter;
        if (!image.decodeParms.isEmpty())
            head += " /DecodeParms " + image.decodeParms;
        if (!image.decode.isEmpty())
            head += " /Decode " + image.decode;
        write(head + " /Length " + QByteArray::number(image.data.size()) + " >>\nstream\n");
        write(image.data);
        write("\nendstream\nendobj\n");
        // The name Im1 is scoped to this page's resources, so every page can use the same one.
        resources = "<< /XObject << /Im1 " + QByteArray::number(picture) + " 0 R >> >>";
        // PDF measures from the bottom-left corner.
        const double bottom = paperPoints.height() - placePoints.bottom();
        // The cm matrix scales the unit square that an image fills to the place's width and
        // height, then moves it to its left and bottom: an A4 sheet 842 points high with a place
        // from 0 to 842 gives bottom 0.
        content = "q " + number(placePoints.width()) + " 0 0 " + number(placePoints.height()) + ' '
            + number(placePoints.left()) + ' ' + number(bottom) + " cm /Im1 Do Q\n";
    }
    // A page without a picture still gets an empty content stream and empty resources.
    const int contents = newObject();
    beginObject(contents);
    write("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    const int page = newObject();
    beginObject(page);
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(paperPoints.width()) + ' '
          + number(paperPoints.height()) + "] /Resources " + resources + " /Contents "
          + QByteArray::number(contents) + " 0 R >>\nendobj\n");
    // Page numbers are kept in order for the page tree's /Kids array.
    m_pages.append(page);
    return m_failure;
}

Status PdfImagePages::finish()
{
    // Fills object 2, reserved by open.
    beginObject(kPageTree);
    QByteArray kids;
    for (int page : m_pages)
        kids += QByteArray::number(page) + " 0 R ";
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(m_pages.size()) + " >>\nendobj\n");
    // The offset where the cross-reference table begins, written after startxref.
    const qint64 table = m_written;
    // Entry 0 is the free head of the list, so the table holds one more entry than there are
    // objects; each line is 20 bytes, ending in \r\n.
    QByteArray xref = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    for (qint64 offset : m_offsets)
        xref += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    write(xref);
    write("trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
          + QByteArray::number(table) + "\n%%EOF\n");
    flush();
    // The file is committed only when every write has succeeded; otherwise the failure is returned
    // and commit is never called.
    if (!m_failure)
        return m_failure;
    return m_file.commit();
}

} // namespace print
