#include "platform/codec/MappedBytes.h"

namespace imaging {

QByteArray mappedBytes(QFile &file, qint64 start)
{
    const uchar *mapped = file.map(start, file.size() - start);
    if (mapped)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size() - start);
    const qint64 readersPosition = file.pos();
    QByteArray bytes;
    if (file.seek(start))
        bytes = file.readAll();
    file.seek(readersPosition);
    return bytes;
}

} // namespace imaging
