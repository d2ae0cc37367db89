#pragma once

#include <QDir>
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
