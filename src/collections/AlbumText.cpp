/*
 * Turns the bytes of an album line into text and finds on disk what a stored path names. Decoding
 * tries strict UTF-8, then Windows-1252, then Latin-1 when that codec is unavailable. Resolution
 * walks the path one component at a time, keeping an exact match or else the first folder entry
 * equal without regard to case.
 */
#include "collections/AlbumText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace albumtext {

QString decodeLine(const QByteArray &bytes)
{
    // Stateless, so each line is decoded on its own and an error reflects only these bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows("windows-1252");
    if (windows.isValid())
        return windows.decode(bytes);
    return QString::fromLatin1(bytes);
}

QString resolvePath(const QString &storedPath)
{
    if (storedPath.isEmpty() || QFileInfo::exists(storedPath))
        return storedPath;
    QString path = QDir::fromNativeSeparators(storedPath);
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        QDir folder(resolved.isEmpty() ? QStringLiteral(".") : resolved);
        QString match;
        if (QFileInfo::exists(folder.filePath(part))) {
            match = part;
        } else {
            const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
            }
        }
        // One unmatched component gives up the whole path: for /A/B/C, if nothing under /A matches
        // B, the stored path comes back unchanged.
        if (match.isEmpty())
            return storedPath;
        // The root "/" already ends in a slash, so "/" and "home" give "/home"; a relative path
        // starts empty and takes its first match alone.
        resolved = resolved.isEmpty() ? match
            : resolved.endsWith(QLatin1Char('/')) ? resolved + match
                                                  : resolved + QLatin1Char('/') + match;
    }
    return resolved;
}

} // namespace albumtext
