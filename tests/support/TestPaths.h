#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Where the small fixture files checked into tests/data live.
inline QString testDataPath(const QString &name = {})
{
    const QString dir = QStringLiteral(SORVANE_TEST_DATA);
    return name.isEmpty() ? dir : dir + QLatin1Char('/') + name;
}

// A scratch folder private to this test process (TMPDIR is set per process).
inline QString scratchPath(const QString &name = {})
{
    const QString dir = QDir::tempPath();
    return name.isEmpty() ? dir : dir + QLatin1Char('/') + name;
}

// Makes an empty file at path, with the folders it needs; false when it cannot.
inline bool touchFile(const QString &path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly);
}
