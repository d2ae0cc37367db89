/*
 * Holds a mimeapps.list-style file as its raw lines, so edits touch only the lines they change and
 * text() gives back every other line as it was. parse accepts only blank lines, comments, [group]
 * headers and key=value entries inside a group. Lookups scan those lines: groupLine finds the
 * header, and keyLine finds the key before the next header. putFirst reads through entries and
 * writes through setValue, which either replaces a line in place or inserts a new one.
 */
#include "dialogs/MimeAppsList.h"

#include <QFile>
#include <QStandardPaths>

namespace {

bool isGroup(const QString &trimmed)
{
    // The size check keeps "[]" from counting as a group.
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')) && trimmed.size() > 2;
}

bool isSkipped(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

QString keyOf(const QString &line)
{
    // With no '=', indexOf gives -1 and left(-1) returns the whole line, so such a line's key is
    // the line itself.
    return line.left(line.indexOf(QLatin1Char('='))).trimmed();
}

} // namespace

std::optional<MimeAppsList> MimeAppsList::parse(const QString &text, QString *parseError)
{
    MimeAppsList list;
    if (!text.isEmpty()) {
        // The trailing newline is remembered and the empty last piece from split is dropped, so
        // "a\nb\n" becomes two lines and text() adds the newline back.
        list.m_endsWithNewline = text.endsWith(QLatin1Char('\n'));
        list.m_lines = text.split(QLatin1Char('\n'));
        if (list.m_endsWithNewline)
            list.m_lines.removeLast();
    }
    bool inGroup = false;
    for (int i = 0; i < list.m_lines.size(); ++i) {
        const QString trimmed = list.m_lines[i].trimmed();
        if (isSkipped(trimmed))
            continue;
        if (isGroup(trimmed)) {
            inGroup = true;
            continue;
        }
        // An entry needs a non-empty key and a group above it, so "=x", or "k=v" before any
        // header, fails the parse.
        if (inGroup && trimmed.indexOf(QLatin1Char('=')) > 0)
            continue;
        if (parseError)
            *parseError = QStringLiteral("line %1: \"%2\"").arg(i + 1).arg(list.m_lines[i]);
        return std::nullopt;
    }
    return list;
}

QString MimeAppsList::userFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

std::optional<MimeAppsList> MimeAppsList::readUserFile(QString *error)
{
    QFile file(userFilePath());
    if (!file.exists())
        return MimeAppsList();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return parse(QString::fromUtf8(file.readAll()), error);
}

int MimeAppsList::groupLine(const QString &group) const
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].trimmed() == header)
            return i;
    }
    return -1;
}

int MimeAppsList::keyLine(int header, const QString &key) const
{
    // The search stops at the next header, so a key in a later group is not found; when a key
    // appears twice, its first line wins.
    for (int i = header + 1; i < m_lines.size(); ++i) {
        const QString trimmed = m_lines[i].trimmed();
        if (isGroup(trimmed))
            break;
        if (!isSkipped(trimmed) && keyOf(trimmed) == key)
            return i;
    }
    return -1;
}

QString MimeAppsList::value(const QString &group, const QString &key) const
{
    const int header = groupLine(group);
    const int line = header < 0 ? -1 : keyLine(header, key);
    return line < 0 ? QString() : m_lines[line].mid(m_lines[line].indexOf(QLatin1Char('=')) + 1).trimmed();
}

void MimeAppsList::setValue(const QString &group, const QString &key, const QString &value)
{
    const QString entry = key + QLatin1Char('=') + value;
    int header = groupLine(group);
    if (header < 0) {
        // A blank line separates the new group from the text before it, unless the list is empty
        // or already ends in a blank line.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + group + QLatin1Char(']'));
        m_lines.append(entry);
        return;
    }
    if (const int line = keyLine(header, key); line >= 0) {
        m_lines[line] = entry;
        return;
    }
    // A new entry goes after the group's last entry, before any blank lines that part it
    // from the next group.
    int insertAt = header + 1;
    // Comments count as non-blank lines. For example, with [A], x=1, a blank line and [B], and the
    // header at 0, insertAt ends at 2, so the entry lands before the blank line.
    for (int i = header + 1; i < m_lines.size() && !isGroup(m_lines[i].trimmed()); ++i) {
        if (!m_lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, entry);
}

QStringList MimeAppsList::entries(const QString &group, const QString &key) const
{
    QStringList out;
    for (const QString &part : value(group, key).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops the empty piece between adjacent ';' but keeps whitespace-only
        // pieces, which this check removes.
        if (!part.trimmed().isEmpty())
            out.append(part.trimmed());
    }
    return out;
}

bool MimeAppsList::isFirst(const QString &group, const QString &key, const QString &desktopId) const
{
    const QStringList list = entries(group, key);
    return !list.isEmpty() && list.first().compare(desktopId, Qt::CaseInsensitive) == 0;
}

void MimeAppsList::putFirst(const QString &group, const QString &key, const QString &desktopId)
{
    QStringList list = entries(group, key);
    // Every earlier copy of desktopId is removed, ignoring case, so the ID appears only once. For
    // example, "a.desktop;B.desktop;" with b.desktop becomes "b.desktop;a.desktop;".
    list.removeIf([&](const QString &e) { return e.compare(desktopId, Qt::CaseInsensitive) == 0; });
    list.prepend(desktopId);
    setValue(group, key, list.join(QLatin1Char(';')) + QLatin1Char(';'));
}

QString MimeAppsList::text() const
{
    QString out = m_lines.join(QLatin1Char('\n'));
    // An empty list gives empty text even with the flag set. A list parsed from empty text and
    // then edited ends in a newline, because the flag defaults to true.
    if (m_endsWithNewline && !m_lines.isEmpty())
        out += QLatin1Char('\n');
    return out;
}

