/*
 * Calls write until every byte has gone, and stops on a zero or negative count so the loop cannot
 * spin.
 */
#include "archive/FileWrite.h"

#include <QFileDevice>

namespace archive {

bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace archive
