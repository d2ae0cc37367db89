// Feeds arbitrary bytes, as a file, through every reading entry point of the codec layer:
// detection, page count, page facts, a full decode and a thumbnail decode, and the stored
// annotation blocks with the reader of the layer they hold.
#include "platform/annotation/AnnotationFormat.h"
#include "platform/codec/ImageCodec.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryFile *inputFile()
{
    static std::unique_ptr<QTemporaryFile> file = [] {
        auto f = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/sorvane-fuzz-XXXXXX.ach"));
        if (!f->open())
            std::abort();
        return f;
    }();
    return file.get();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    imaging::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryFile *file = inputFile();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char *>(data), qint64(size));
    file->flush();
    const QString path = file->fileName();

    imaging::detectFileType(path);
    const Result<int> pages = imaging::pageCount(path);
    imaging::fileInfo(path, 1);
    imaging::loadPage(path, imaging::LoadRequest{});
    imaging::LoadRequest thumbnail;
    thumbnail.reduceTo = QSize(96, 96);
    imaging::loadPage(path, thumbnail);
    if (const Result<QList<QByteArray>> blocks = imaging::readAnnotationBlocks(path)) {
        for (const QByteArray &block : *blocks) {
            if (!block.isEmpty())
                annotation::decodeLayer(block);
        }
    }
    if (pages.ok() && *pages > 1) {
        imaging::LoadRequest last;
        last.page = std::min(*pages, 4);
        imaging::loadPage(path, last);
    }
    return 0;
}
