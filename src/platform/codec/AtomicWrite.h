#pragma once

#include "platform/base/Result.h"

#include <functional>

namespace imaging {

// Runs write(tempPath) on a fresh temporary file in target's own folder and renames it
// over target only when write succeeded; otherwise the temporary file is removed and the
// target is left exactly as it was. Keeps the target's permissions when it existed.
Status writeAtomically(const QString &target, const std::function<Status(const QString &tempPath)> &write);

} // namespace imaging
