#include "collections/AlbumFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kSeparator = QStringLiteral(", ");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

QString windows1252(const QByteArray &bytes)
{
    // The 0x80..0x9F block is where Windows-1252 differs from Latin-1.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}

QString decodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return windows1252(bytes);
}

} // namespace

QString AlbumFile::formatLine(const AlbumRecord &record)
{
    return record.path.trimmed().toUpper() + kSeparator + record.page.trimmed() + kSeparator + record.remarks.trimmed();
}

bool AlbumFile::isNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

AlbumRecord AlbumFile::parseLine(const QString &rawLine)
{
    const QString line = rawLine.trimmed().toUpper();
    AlbumRecord record;
    const qsizetype c1 = line.indexOf(QLatin1Char(','));
    if (c1 < 0) {
        record.path = line;
        return record;
    }
    record.path = line.left(c1).trimmed();
    const QString rest = line.mid(c1 + 1).trimmed();
    const qsizetype c2 = rest.indexOf(QLatin1Char(','));
    const QString page = c2 < 0 ? rest : rest.left(c2).trimmed();
    if (isNumber(page))
        record.page = page;
    if (c2 >= 0)
        record.remarks = rest.mid(c2 + 1).trimmed();
    return record;
}

QByteArray AlbumFile::encode(const std::vector<AlbumRecord> &records)
{
    QByteArray bytes;
    for (const AlbumRecord &record : records)
        bytes += formatLine(record).toUtf8() + kLineEnd;
    return bytes;
}

QStringList AlbumFile::decodeLines(const QByteArray &bytes)
{
    QStringList lines = decodeText(bytes).split(QLatin1Char('\n'));
    // The last line end closes the last line rather than opening an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

std::vector<AlbumRecord> AlbumFile::decode(const QByteArray &bytes)
{
    std::vector<AlbumRecord> records;
    const QStringList lines = decodeLines(bytes);
    records.reserve(size_t(lines.size()));
    for (const QString &line : lines)
        records.push_back(parseLine(line));
    return records;
}

Result<std::vector<AlbumRecord>> AlbumFile::read(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        return Result<std::vector<AlbumRecord>>::failure(QStringLiteral("%1 is a folder, not an album file.").arg(path));
    // A missing album is created empty, as opening a text file with "create" does.
    if (!file.open(QIODevice::ReadWrite) && !file.open(QIODevice::ReadOnly))
        return Result<std::vector<AlbumRecord>>::failure(QStringLiteral("Cannot open the album %1: %2").arg(path, file.errorString()));
    return decode(file.readAll());
}

Status AlbumFile::write(const QString &path, const std::vector<AlbumRecord> &records)
{
    if (QFileInfo(path).isDir())
        return Status::failure(QStringLiteral("%1 is a folder, not an album file.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(QStringLiteral("Cannot write the album %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = encode(records);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(QStringLiteral("Cannot write the album %1: %2").arg(path, file.errorString()));
    return {};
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
        names[entry.toUpper()].append(entry);
    }
    // Names that differ only in case are tried in one fixed order.
    for (QStringList &same : names) {
        if (same.size() > 1)
            same.sort();
    }
    return *m_listings.insert(folder, names);
}

QString AlbumPathResolver::findEntry(const QString &folder, const QString &name, bool mustBeFile)
{
    const QStringList candidates = listing(folder).value(name.toUpper());
    QStringList ordered = candidates;
    // The name as stored wins over names that differ from it only in case.
    if (ordered.removeOne(name))
        ordered.prepend(name);
    for (const QString &candidate : ordered) {
        const QFileInfo info(QDir(folder).filePath(candidate));
        if (mustBeFile ? !info.isDir() : info.isDir())
            return candidate;
    }
    return {};
}

QString AlbumPathResolver::resolve(const QString &storedPath)
{
    if (storedPath.trimmed().isEmpty())
        return {};
    const QFileInfo exact(storedPath);
    if (exact.exists())
        return exact.isDir() ? QString() : storedPath;

    const qsizetype slash = storedPath.lastIndexOf(QLatin1Char('/'));
    const QString name = storedPath.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString folder = resolveFolder(slash < 0 ? QString() : storedPath.left(slash + 1));
    if (folder.isEmpty())
        return {};
    const QString real = findEntry(folder, name, true);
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
            real = findEntry(folder, part, false);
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
