#include "platform/codec/Detect.h"

#include "platform/codec/TiffCodec.h"

namespace imaging::detect {

int fileTypeFromHead(const QByteArray &head, const QString &)
{
    if (tiff::hasTiffSignature(head))
        return 4;
    return 0;
}

} // namespace imaging::detect
