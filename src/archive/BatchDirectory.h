#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

// The batch directory shared by the index window, the verifier and the batch sender: one
// sub-folder per waiting document, holding the document (<id>.ACH), its index file
// (<id>.TXT: four lines, each ended by CR LF) and, once verified, the empty marker
// "VERIFIED.STS".
namespace archive::batch {

inline const QString kDocumentSuffix = QStringLiteral(".ACH");
inline const QString kIndexSuffix = QStringLiteral(".TXT");
inline const QString kMarkerName = QStringLiteral("VERIFIED.STS");

// What a folder's file is, by its name.
enum class FileRole { Document, IndexFile, Marker, Other };
FileRole roleOf(const QString &fileName);

// Whether an archive id may name a folder and its files: not empty, no path separator,
// no "..", not ".", no control character.
bool isSafeName(const QString &achId);

// The four lines of an index file as the index window writes them, in the wire's code page
// (the values are checked with wireRefusal first).
QByteArray indexFileText(const QString &ops, const QString &achId, const QString &parm1, const QString &parm2);

// The lines of an index file, read in the wire's code page, without their line ends (a CR before the LF is dropped);
// empty and ok false when it cannot be read. At most maxLines are read.
QStringList readIndexLines(const QString &path, bool *ok, int maxLines = 6);

// Writes bytes as the whole of path, through a temporary file renamed over it only once
// every byte is written: a failure (a full disk) leaves path as it was and says why.
Status writeWhole(const QString &path, const QByteArray &bytes);

// Moves the file source to target (which must not exist). Across file systems it is copied
// through a file made for it, flushed to the disk with its entry in its folder and that
// folder's entry in its parent, and only then is the source removed; a copy that fails (a
// full disk) leaves no target behind and says why.
Status moveFile(const QString &source, const QString &target);

// The sub-folders of root that the batch reads, in name order: real folders only, never
// links. Empty and ok false when root cannot be read.
QStringList subFolders(const QString &root, bool *ok = nullptr);

// What became of a sent folder.
enum class Removal {
    FolderGone,   // its files and the folder itself are gone
    FolderKept,   // its files are gone; the folder stays for what else it holds
    Failed,       // a file could not be removed (or the folder is no batch folder)
};

// Removes the files of a sent folder, the marker first (so the folder is never chosen
// again), then the folder itself when nothing else is left in it. Nothing else in it is
// touched, and only a real folder directly inside root is.
Removal removeSentFiles(const QString &root, const QString &folder, const QStringList &files);

} // namespace archive::batch
