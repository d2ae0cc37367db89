#pragma once

#include "platform/base/Result.h"

#include <functional>

namespace imaging {

// Runs write(tempPath) on a fresh temporary file in target's own folder and renames it
// over target only when write succeeded; otherwise the temporary file is removed and the
// target is left exactly as it was. Keeps the target's permissions when it existed.
Status writeAtomically(const QString &target, const std::function<Status(const QString &tempPath)> &write);

// Renames a finished file over target so that a power loss leaves either the old target or
// the whole new file: the file's data reaches the disk before the rename, and the folder's
// entry after it. On failure the finished file is removed and the target left as it was.
Status replaceDurably(const QString &finished, const QString &target);

} // namespace imaging
