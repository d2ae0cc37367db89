#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

class MimeAppsList;
class QWidget;

// The program's place on the desktop: its desktop entry (how a file manager starts it), the
// album file type it owns, and the settings keys that name its commands.
namespace registration {

// The desktop entry's file name, the id mimeapps.list names the program by.
inline const QString kDesktopId = QStringLiteral("sorvane.desktop");
// The program's own file type: albums, *.dvl.
inline const QString kAlbumMimeType = QStringLiteral("application/x-sorvane-album");
// The types of the files the program writes that desktops do not know: multi-page PCX and
// CALS raster. Declared so that their files can be associated; claimed by no desktop entry.
inline const QString kDcxMimeType = QStringLiteral("image/x-dcx");
inline const QString kCalsMimeType = QStringLiteral("image/x-cals");
inline const QString kProgId = QStringLiteral("ImageSorvane.Application.1");

// The desktop entry for the program at programPath (Exec quoted as the desktop entry
// format asks). It claims the album type alone: an image type claimed here would make the
// program the default for it over an existing choice, at its first start, without asking;
// only the association dialog makes it a default, with the user's consent.
QString desktopEntryText(const QString &programPath);
// The shared-mime-info package declaring the album type and the DCX and CALS types.
QString mimePackageText();
// Where they go under $XDG_DATA_HOME.
QString desktopEntryPath();
QString mimePackagePath();

// One argument of an Exec line, quoted when it holds a reserved character, and escaped for
// the desktop entry's string value.
QString quotedExecArgument(const QString &argument);

// Writes the user's default-application list together with the desktop entry and the type
// package it relies on (a default naming a desktop entry that is not there is passed over by
// the desktop). Each file is written whole beside its place first, and none replaces its old
// copy before all are written, the list last: a failure (a folder the user may not write in,
// a full disk) says why, in the system's words, and leaves the user's defaults as they were.
Status installWithList(const MimeAppsList &list);

} // namespace registration

// Registers the program at every start: the settings keys of its commands and album type.
// The program starts in any case. Returns the first settings key that could not be written,
// for the caller to tell (registry::tellIfNotSaved).
Status fnRegisterProgID();

// The desktop entry and the program's MIME types exist only once the user has associated file
// types (the association dialog writes them): at a start they are then brought up to date
// with the program (rewritten only when they changed; the desktop's caches are refreshed in
// the background when their tools are installed). Nothing is written where the user never
// asked for them. A failure says why, for the caller to tell.
Status keepDesktopFilesCurrent();

// Offers the file associations (the first start without a file); true once it was shown.
bool showFileAssociationOffer();
