#include "collections/AlbumFile.h"

#include "platform/base/ReadableFile.h"
#include "platform/codec/AtomicWrite.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString kSeparator = QStringLiteral(", ");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QString kFirstPage = QStringLiteral("1");
constexpr qsizetype kReadChunk = 1 << 20;
constexpr qsizetype kWriteBlock = 1 << 20;
// A field longer than this is cut out of its line's own buffer instead of copied.
constexpr qsizetype kLongText = 1 << 16;

QString windows1252(QByteArrayView bytes)
{
    // The 0x80..0x9F block is where Windows-1252 differs from Latin-1.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b);
    }
    return text;
}

// The lines of a file as the reader sees them: a LF, a CR, or a CR LF ends one, and
// so does the end of a file that does not end in a line end.
qsizetype countLines(QIODevice &device)
{
    qsizetype lines = 0;
    char last = '\n';
    bool afterCarriageReturn = false;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (qint64 got; (got = device.read(chunk.data(), kReadChunk)) > 0;) {
        const char *bytes = chunk.constData();
        for (qint64 i = 0; i < got; ++i) {
            const char c = bytes[i];
            if (c == '\r' || (c == '\n' && !afterCarriageReturn))
                ++lines;
            afterCarriageReturn = c == '\r';
            last = c;
        }
    }
    if (last != '\n' && last != '\r')
        ++lines;
    return lines;
}

// The text of view, a part of line: a copy, or, when it is long, line itself cut down to it,
// so that a field of megabytes is never held twice. line is left empty then.
QString takeField(QString &line, QStringView view)
{
    if (view.size() < kLongText)
        return view.toString();
    const qsizetype from = view.data() - line.constData();
    const qsizetype length = view.size();
    // Cut in place; the few characters of the other fields stay as spare room.
    line.truncate(from + length);
    line.remove(0, from);
    return std::exchange(line, QString());
}

// Whether a UTF-8 text begins or ends in blanks that QString::trimmed() would take away.
bool hasBlankAtAnEnd(QUtf8StringView text)
{
    if (text.isEmpty())
        return false;
    const auto first8 = static_cast<unsigned char>(text.front());
    const auto last8 = static_cast<unsigned char>(text.back());
    if (first8 < 0x80 && last8 < 0x80) {
        const auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        return blank(first8) || blank(last8);
    }
    // Every blank is one UTF-16 unit: the first and the last character decide.
    qsizetype firstSize = 1;
    while (firstSize < text.size() && firstSize < 4 && (static_cast<unsigned char>(text[firstSize]) & 0xC0) == 0x80)
        ++firstSize;
    qsizetype lastStart = text.size() - 1;
    while (lastStart > 0 && text.size() - lastStart < 4 && (static_cast<unsigned char>(text[lastStart]) & 0xC0) == 0x80)
        --lastStart;
    const QString first = text.first(firstSize).toString();
    const QString last = text.sliced(lastStart).toString();
    return (!first.isEmpty() && first.front().isSpace()) || (!last.isEmpty() && last.back().isSpace());
}

// Whether upper-casing leaves a UTF-8 text as it is, judged without decoding it: plain ASCII
// without a lower-case letter.
bool isUpperAscii(QUtf8StringView text)
{
    return std::none_of(text.begin(), text.end(), [](auto c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || (b >= 'a' && b <= 'z');
    });
}

// A packed text written into a line: its bytes as they are when the line takes the text
// unchanged (nearly always), else the text decoded, made as the line wants it, encoded.
void appendField(QByteArray &line, QUtf8StringView text, bool upperCase)
{
    if (!hasBlankAtAnEnd(text) && (!upperCase || isUpperAscii(text))) {
        line.append(text.data(), text.size());
        return;
    }
    const QString trimmed = text.toString().trimmed();
    line.append((upperCase ? trimmed.toUpper() : trimmed).toUtf8());
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

} // namespace

QString AlbumFile::formatLine(const AlbumRecord &record)
{
    return record.path.trimmed().toUpper() + kSeparator + record.page.trimmed() + kSeparator + record.remarks.trimmed();
}

bool AlbumFile::isNumber(QStringView text)
{
    // [blanks] [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits] [blanks]
    text = text.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype whole = skipDigits(text, i);
    bool digits = whole > i;
    i = whole;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fraction = skipDigits(text, i + 1);
        digits = digits || fraction > i + 1;
        i = fraction;
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        const qsizetype exponent = skipDigits(text, e);
        if (exponent == e)
            return false;
        i = exponent;
    }
    return i == text.size();
}

int AlbumFile::pageNumber(const QString &text)
{
    if (!isNumber(text))
        return 1;
    // Whatever the text holds ("1e10", "-2.5E1"), the page fits the 16 bits a page has.
    const double value = std::nearbyint(text.trimmed().toDouble());
    return int(std::clamp(value, -32768.0, 32767.0));
}

bool AlbumFile::canHoldPath(const QString &path)
{
    return !path.isEmpty() && path == path.trimmed() && !path.contains(QLatin1Char(','))
           && !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

AlbumRecord AlbumFile::parseLine(QString line)
{
    line = std::move(line).trimmed().toUpper();
    AlbumRecord record;
    const qsizetype c1 = line.indexOf(QLatin1Char(','));
    if (c1 < 0) {
        record.path = std::move(line);
        return record;
    }
    const QStringView text(line);
    const QStringView path = text.left(c1).trimmed();
    const QStringView rest = text.mid(c1 + 1).trimmed();
    const qsizetype c2 = rest.indexOf(QLatin1Char(','));
    const QStringView page = c2 < 0 ? rest : rest.left(c2).trimmed();
    const QStringView remarks = c2 < 0 ? QStringView() : rest.mid(c2 + 1).trimmed();
    if (isNumber(page))
        record.page = page == kFirstPage ? kFirstPage : page.toString();   // "1" shares one string
    // The longer field last: it may take the line's own buffer.
    if (path.size() >= remarks.size()) {
        record.remarks = remarks.toString();
        record.path = takeField(line, path);
    } else {
        record.path = path.toString();
        record.remarks = takeField(line, remarks);
    }
    return record;
}

QByteArray AlbumFile::encodeLines(const AlbumRecords &records, size_t &next, qsizetype atLeast)
{
    // The lines are made from the packed UTF-8 itself, as formatLine makes them: a record is
    // never unpacked, so a remark of megabytes is not held as UTF-16 on its way to the disk.
    const QByteArray separator = kSeparator.toUtf8();
    QByteArray block;
    while (next < records.size() && block.size() < atLeast) {
        const PackedRecord &record = records[next++];
        appendField(block, record.pathBytes(), true);
        block += separator;
        appendField(block, record.pageBytes(), false);
        block += separator;
        appendField(block, record.remarksBytes(), false);
        block += kLineEnd;
    }
    return block;
}

QByteArray AlbumFile::encode(const AlbumRecords &records)
{
    size_t next = 0;
    return encodeLines(records, next, std::numeric_limits<qsizetype>::max());
}

QStringList AlbumFile::decodeLines(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    AlbumLineReader reader(buffer);
    QStringList lines;
    QString line;
    while (reader.next(line))
        lines.append(std::move(line));
    return lines;
}

std::vector<AlbumRecord> AlbumFile::decode(const QByteArray &bytes)
{
    std::vector<AlbumRecord> records;
    for (QString &line : decodeLines(bytes))
        records.push_back(parseLine(std::move(line)));
    return records;
}

// --- Reading lines ---

bool AlbumLineReader::fill()
{
    // What was read already goes; the line begun stays.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_scanned -= m_pos;
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kReadChunk);
    const qint64 got = m_device.read(m_buffer.data() + had, kReadChunk);
    m_buffer.resize(had + std::max<qint64>(got, 0));
    return got > 0;
}

void AlbumLineReader::releaseLongLine(qsizetype length)
{
    // The bytes of a line longer than a read are let go as soon as it is decoded, before the
    // caller packs it: a line of 64 MB is not held as its bytes, its text and its record at once.
    if (length < kReadChunk)
        return;
    m_buffer.remove(0, m_pos);
    m_scanned -= m_pos;
    m_pos = 0;
    m_buffer.squeeze();
}

QString AlbumLineReader::decode(QByteArrayView bytes)
{
    if (m_firstLine) {
        m_firstLine = false;
        if (bytes.startsWith("\xEF\xBB\xBF"))   // a byte-order mark some editors write
            bytes = bytes.sliced(3);
    }
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : windows1252(bytes);
}

bool AlbumLineReader::next(QString &line)
{
    for (;;) {
        if (m_skipLineFeed && m_pos < m_buffer.size()) {
            m_skipLineFeed = false;
            if (m_buffer.at(m_pos) == '\n')
                m_scanned = ++m_pos;
        }
        const char *begin = m_buffer.constData();
        const char *end = begin + m_buffer.size();
        const char *found = std::find_if(begin + m_scanned, end, [](char c) { return c == '\n' || c == '\r'; });
        if (found != end) {
            const qsizetype length = found - (begin + m_pos);
            line = decode(QByteArrayView(begin + m_pos, length));
            m_skipLineFeed = *found == '\r';
            m_pos = m_scanned = found - begin + 1;
            releaseLongLine(length);
            return true;
        }
        m_scanned = m_buffer.size();
        if (!fill()) {
            // The last line end closes the last line rather than opening an empty one.
            m_skipLineFeed = false;
            if (m_pos >= m_buffer.size())
                return false;
            const qsizetype length = m_buffer.size() - m_pos;
            line = decode(QByteArrayView(m_buffer).sliced(m_pos));
            m_pos = m_scanned = m_buffer.size();
            releaseLongLine(length);
            return true;
        }
    }
}

Result<AlbumRecords> AlbumFile::read(const QString &path, std::optional<imaging::FileAsOpened> *asOpened)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir())
        return Result<AlbumRecords>::failure(QStringLiteral("%1 is a folder, not an album file.").arg(path));
    // A named pipe or a device would be waited on for ever, not read.
    if (info.exists() && !info.isFile())
        return Result<AlbumRecords>::failure(QStringLiteral("Cannot open the album %1: it is not a regular file.").arg(path));
    // A missing album is created empty, as opening a text file with "create" does.
    if (!file.open(QIODevice::ReadWrite) && !file.open(QIODevice::ReadOnly))
        return Result<AlbumRecords>::failure(QStringLiteral("Cannot open the album %1: %2").arg(path, file.errorString()));
    if (asOpened)
        *asOpened = imaging::asOpened(file.handle());
    // Counted first, so that the records are laid out once rather than grown and copied.
    AlbumRecords records;
    records.reserve(size_t(countLines(file)));
    file.seek(0);
    AlbumLineReader reader(file);
    QString line;
    while (reader.next(line))
        records.push_back(parseLine(std::move(line)));
    if (file.error() != QFileDevice::NoError)
        return Result<AlbumRecords>::failure(QStringLiteral("Cannot read the album %1: %2").arg(path, file.errorString()));
    return records;
}

Status AlbumFile::write(const QString &path, const AlbumRecords &records, const std::optional<imaging::ReplacedFile> &replaced,
                        std::optional<imaging::FileAsOpened> *written)
{
    if (QFileInfo(path).isDir())
        return Status::failure(QStringLiteral("%1 is a folder, not an album file.").arg(path));
    // Every write and the final flush are checked before the new file takes the album's
    // name: a buffered writer (QSaveFile) renames a file cut short on a full disk. The lines
    // are made a block at a time, so a long album is never held twice.
    imaging::ReplacementRules rules = imaging::wholeFileRules(imaging::EmptyFile::Allowed);
    rules.replaced = replaced;
    imaging::FileReplacement out(path, rules);
    size_t next = 0;
    Status saved = out.open();
    if (saved)
        saved = imaging::writeParts(out, [&]() { return encodeLines(records, next, kWriteBlock); });
    if (saved)
        saved = out.commit();
    if (saved && written)
        *written = imaging::asOpened(out.finishedDescriptor());
    return saved;
}

// --- Case-insensitive paths ---

const AlbumPathResolver::Listing &AlbumPathResolver::listing(const QString &folder)
{
    auto it = m_listings.find(folder);
    if (it != m_listings.end())
        return *it;
    Listing names;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString entry = entries.nextFileInfo().fileName();
        names.entries.push_back(Listing::Entry{qHash(entry.toUpper()), names.names.size(), entry.size()});
        names.names += entry;
    }
    names.names.squeeze();
    names.entries.shrink_to_fit();
    std::sort(names.entries.begin(), names.entries.end(), [](const Listing::Entry &a, const Listing::Entry &b) { return a.key < b.key; });
    return *m_listings.insert(folder, std::move(names));
}

QStringList AlbumPathResolver::Listing::named(const QString &upperName) const
{
    const size_t key = qHash(upperName);
    const auto first = std::lower_bound(entries.cbegin(), entries.cend(), key, [](const Entry &e, size_t k) { return e.key < k; });
    QStringList same;
    for (auto e = first; e != entries.cend() && e->key == key; ++e) {
        const QString name = names.mid(e->at, e->size);
        if (name.toUpper() == upperName)
            same.append(name);
    }
    // Names that differ only in case are tried in one fixed order.
    same.sort();
    return same;
}

QString AlbumPathResolver::findEntry(const QString &folder, const QString &name, Entry kind)
{
    const QStringList candidates = listing(folder).named(name.toUpper());
    QStringList ordered = candidates;
    // The name as stored wins over names that differ from it only in case.
    if (ordered.removeOne(name))
        ordered.prepend(name);
    for (const QString &candidate : ordered) {
        const QString path = QDir(folder).filePath(candidate);
        const QFileInfo info(path);
        const bool fits = kind == Entry::ReadableFile ? isReadableRegularFile(path)
                          : kind == Entry::Folder     ? info.isDir()
                                                      : fileAccess(path) != FileAccess::Missing && !info.isDir();
        if (fits)
            return candidate;
    }
    return {};
}

QStringView AlbumPathResolver::storedFolderOf(const QString &storedPath)
{
    return QStringView(storedPath).left(storedPath.lastIndexOf(QLatin1Char('/')) + 1);
}

void AlbumPathResolver::expect(const QString &storedPath)
{
    ++m_expected[qHash(storedFolderOf(storedPath))];
}

void AlbumPathResolver::checked(const QString &storedPath)
{
    const QStringView folder = storedFolderOf(storedPath);
    const auto it = m_expected.find(qHash(folder));
    if (it == m_expected.end() || --*it > 0)
        return;
    m_expected.erase(it);
    const QString stored = folder.toString();
    const auto real = m_folders.constFind(stored);
    if (real == m_folders.constEnd())
        return;
    m_listings.remove(*real);
    m_folders.erase(real);
}

QString AlbumPathResolver::resolve(const QString &storedPath)
{
    QString real = find(storedPath, Entry::ReadableFile);
    if (!m_expected.isEmpty())
        checked(storedPath);
    return real;
}

QString AlbumPathResolver::locate(const QString &storedPath)
{
    return find(storedPath, Entry::AnyButFolder);
}

QString AlbumPathResolver::find(const QString &storedPath, Entry kind)
{
    // No file system takes a path or a name longer than these; a long line of an album is
    // turned away before it is split or upper-cased.
    constexpr qsizetype kLongestPath = 4096;
    constexpr qsizetype kLongestName = 1024;
    if (storedPath.size() > kLongestPath || storedPath.trimmed().isEmpty())
        return {};
    switch (fileAccess(storedPath)) {
    case FileAccess::Readable:
        return storedPath;
    case FileAccess::NotReadable:
        // There, but no file that can be read: found only when any entry will do.
        if (kind == Entry::AnyButFolder && !QFileInfo(storedPath).isDir())
            return storedPath;
        return {};
    case FileAccess::Missing:
        break;       // perhaps named in another case
    }

    const qsizetype slash = storedPath.lastIndexOf(QLatin1Char('/'));
    const QString name = storedPath.mid(slash + 1);
    if (name.isEmpty() || name.size() > kLongestName || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString folder = resolveFolder(slash < 0 ? QString() : storedPath.left(slash + 1));
    if (folder.isEmpty())
        return {};
    const QString real = findEntry(folder, name, kind);
    if (real.isEmpty())
        return {};
    return folder.endsWith(QLatin1Char('/')) ? folder + real : folder + QLatin1Char('/') + real;
}

QString AlbumPathResolver::resolveFolder(const QString &storedFolder)
{
    // Records of one album mostly share their folders: each is resolved once per pass.
    const auto known = m_folders.constFind(storedFolder);
    if (known != m_folders.constEnd())
        return *known;
    const bool absolute = storedFolder.startsWith(QLatin1Char('/'));
    QString folder = absolute ? QStringLiteral("/") : QDir::currentPath();
    for (const QString &part : storedFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString real = part;
        if (part != QLatin1String(".") && part != QLatin1String("..")) {
            real = findEntry(folder, part, Entry::Folder);
            if (real.isEmpty()) {
                folder.clear();
                break;
            }
        }
        folder = folder.endsWith(QLatin1Char('/')) ? folder + real : folder + QLatin1Char('/') + real;
    }
    m_folders.insert(storedFolder, folder);
    return folder;
}
