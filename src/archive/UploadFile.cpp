/*
 * Reads a file whole for upload and turns a missing, unreadable or empty file into a user message
 * with no bytes. Later it compares the file with what was sent.
 */
#include "archive/UploadFile.h"

#include "archive/ArchiveMessages.h"

#include <QDir>
#include <QFile>

namespace archive {

UploadRead readForUpload(const QString &path)
{
    UploadRead read;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        read.failure = msg::kFileDoesNotExist;
        return read;
    }
    read.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        read.failure = msg::kFileDoesNotExist;
    else if (read.bytes.isEmpty())
        read.failure = msg::twoLines(msg::kFileEmpty, QDir::toNativeSeparators(path));
    // Bytes are dropped on any failure, so a non-empty failure alone tells the caller nothing may
    // be sent.
    if (!read.failure.isEmpty())
        read.bytes.clear();
    return read;
}

bool stillHolds(const QString &path, const QByteArray &sent)
{
    QFile file(path);
    // Sizes are compared first, so a file whose length changed is rejected without being read.
    return file.size() == sent.size() && file.open(QIODevice::ReadOnly) && file.readAll() == sent;
}

} // namespace archive
