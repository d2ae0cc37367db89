#pragma once

#include "platform/codec/AtomicWrite.h"

#include <QString>

#include <optional>

class QWidget;

// Before a save replaces the file a document or an album was read from (or last saved as),
// the name is compared with that file as it was opened: the same file (device and inode),
// then the same content (size and modification time). When the name now leads elsewhere (to
// another user's file, through a link put in its place, or to nothing), or the file was
// written since (by another program, another copy of this one), the user is asked first,
// told what changed and where the save would go; the answer Enter gives keeps what is on
// the disk.
namespace replacing {

// What is saved: the question names it.
enum class Saved { Document, Album };

// What the save of name is to check and keep (see imaging::ReplacedFile), once there is
// nothing to ask or the user agreed; nothing when the user keeps what is on the disk.
// openedName and opened are the file the document or album was read from (opened unset when
// there is none): when name is not that file's, the save replaces another file, which the
// user chose, and only the name's own file is kept track of.
std::optional<imaging::ReplacedFile> confirm(const QString &name, const QString &openedName,
                                             const std::optional<imaging::FileAsOpened> &opened, Saved saved, QWidget *owner);

} // namespace replacing
