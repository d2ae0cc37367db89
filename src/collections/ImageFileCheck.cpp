#include "collections/ImageFileCheck.h"

#include "platform/codec/ImageCodec.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>

namespace {

// A batch goes to the window once it is this old: often enough that the pane fills while the
// user looks, seldom enough that laying out the pane again costs nothing next to the check.
constexpr int kBatchMs = 100;

} // namespace

bool holdsReadablePicture(const QString &path)
{
    return QFileInfo(path).isFile() && imaging::detectFileType(path) != 0;
}

ImageFileCheck::ImageFileCheck(QList<BrowseCells::Cell> files, QObject *parent)
    : QObject(parent)
    , m_files(std::move(files))
{
}

ImageFileCheck::~ImageFileCheck()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ImageFileCheck::start()
{
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] {
        QList<BrowseCells::Cell> batch;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        const auto hand = [this, &batch, &sinceBatch] {
            // The window's thread takes each batch in turn; what is posted after this object is
            // gone is dropped with it.
            QMetaObject::invokeMethod(
                this, [this, cells = std::exchange(batch, {})] { emit found(cells); }, Qt::QueuedConnection);
            sinceBatch.start();
        };
        for (const BrowseCells::Cell &file : std::as_const(m_files)) {
            if (m_stop)
                return;
            if (holdsReadablePicture(file.path))
                batch.append(file);
            if (!batch.isEmpty() && sinceBatch.elapsed() >= kBatchMs)
                hand();
        }
        if (!batch.isEmpty())
            hand();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_running = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
}
