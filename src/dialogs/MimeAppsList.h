#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The user's default-application list ($XDG_CONFIG_HOME/mimeapps.list), edited the way a
// careful hand would: every line stays as it was except the entries changed, and the file
// is replaced in one step (registration::installWithList). A file that is not a list of
// groups and entries is not touched.
class MimeAppsList {
public:
    // The list read from text; empty when a line is neither a group, an entry, a comment
    // nor blank (parseError() of the attempt then names the line).
    static std::optional<MimeAppsList> parse(const QString &text, QString *parseError = nullptr);
    // The user's file; a missing file is an empty list.
    static QString userFilePath();
    static std::optional<MimeAppsList> readUserFile(QString *error = nullptr);

    // The desktop entries listed for key in group (the value split at ";", blanks trimmed).
    QStringList entries(const QString &group, const QString &key) const;
    // Puts desktopId first in the key's list, keeping the other entries after it.
    void putFirst(const QString &group, const QString &key, const QString &desktopId);
    // Whether desktopId is the first entry (case ignored).
    bool isFirst(const QString &group, const QString &key, const QString &desktopId) const;

    // The list as the file's text; registration::installWithList writes it.
    QString text() const;

    static inline const QString kDefaults = QStringLiteral("Default Applications");
    static inline const QString kAdded = QStringLiteral("Added Associations");

private:
    // Index of the group's header line, -1 when missing.
    int groupLine(const QString &group) const;
    // Index of the key's line within the group, -1 when missing.
    int keyLine(int header, const QString &key) const;
    QString value(const QString &group, const QString &key) const;
    void setValue(const QString &group, const QString &key, const QString &value);

    QStringList m_lines;
    bool m_endsWithNewline = true;
};
