// Feeds arbitrary bytes, as an album file, through the album reader, then saves the album
// it read and reads that back: an album read and saved unchanged must read back as the
// same records.
#include "collections/AlbumFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString albumPath(const char *name)
{
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorvane-fuzz-album-XXXXXX"));
        if (!d->isValid())
            std::abort();
        return d;
    }();
    return dir->filePath(QString::fromLatin1(name));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = albumPath("input.dvl");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const Result<AlbumRecords> records = AlbumFile::read(path);
    if (!records)
        std::abort();   // any file's bytes are an album
    const QString saved = albumPath("saved.dvl");
    if (!AlbumFile::write(saved, *records))
        std::abort();
    const Result<AlbumRecords> again = AlbumFile::read(saved);
    if (!again || *again != *records)
        std::abort();
    return 0;
}
