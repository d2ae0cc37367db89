#pragma once

#include <QString>

// Opening a file in the program the desktop associates with it.
namespace shell {

// Hands path to the desktop's opener (xdg-open). False when there is no opener to hand it
// to, so the caller can tell the user where the file is instead of doing nothing visible.
bool openDocument(const QString &path);

} // namespace shell
