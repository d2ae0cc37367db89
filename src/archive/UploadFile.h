#pragma once

#include <QByteArray>
#include <QString>

// A file as the archive port sends it: read whole once, when its header goes out, so the
// header announces exactly the bytes that follow; and compared again before the local copy
// is removed, so only what the server confirmed is ever deleted.
namespace archive {

struct UploadRead {
    QByteArray bytes;
    QString failure;   // why nothing can be sent; empty when bytes are the file
};

// A file that is missing, cannot be read or is empty is never sent.
UploadRead readForUpload(const QString &path);

// The file still holds exactly sent.
bool stillHolds(const QString &path, const QByteArray &sent);

} // namespace archive
