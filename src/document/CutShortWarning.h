#pragma once

#include <QString>

// A multi-page file cut short opens with the pages that could be read; the user is told how
// many could not, since a save then writes only the pages that were read.

// The warning for the file at path, or the empty text when every page it declares is there.
QString cutShortWarning(const QString &path);
