/*
 * Returns a file's bytes without copying where it can be mapped, and reads them whole otherwise.
 */
#include "platform/codec/MappedBytes.h"

namespace imaging {

QByteArray mappedBytes(QFile &file)
{
    if (const uchar *mapped = file.map(0, file.size()))
        return QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
    const qint64 readersPosition = file.pos();
    QByteArray bytes;
    if (file.seek(0))
        bytes = file.readAll();
    // Put back even if reading failed.
    file.seek(readersPosition);
    return bytes;
}

} // namespace imaging
