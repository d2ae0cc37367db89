#pragma once

#include <QString>

// Where the program keeps its files. The program's own folder is read-only once
// installed, so working files (the retrieved document, temporary saves) live in the
// user's data folder, and shipped files (the help page) are found beside the program
// or in the installation's share folder.
namespace appdirs {

// $XDG_DATA_HOME/Sorvane, created when missing.
QString workingDir();

// A file in the working folder.
QString workingFile(const QString &name);

// A shipped file: beside the executable, else in ../share/sorvane; the first candidate
// when neither exists.
QString shippedFile(const QString &name);

} // namespace appdirs
