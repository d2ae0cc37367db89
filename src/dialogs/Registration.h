#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's place on the desktop: its desktop entry (how a file manager starts it), the
// album file type it owns, and the settings keys that name its commands.
namespace registration {

// The desktop entry's file name, the id mimeapps.list names the program by.
inline const QString kDesktopId = QStringLiteral("sorvane.desktop");
// The program's own file type: albums, *.dvl.
inline const QString kAlbumMimeType = QStringLiteral("application/x-sorvane-album");
inline const QString kProgId = QStringLiteral("ImageSorvane.Application.1");

// The desktop entry for the program at programPath (Exec quoted as the desktop entry
// format asks), offering the album type and the image types of the association dialog.
QString desktopEntryText(const QString &programPath, const QStringList &imageMimeTypes);
// The shared-mime-info package declaring the album type with its glob.
QString albumMimePackageText();
// Where they go under $XDG_DATA_HOME.
QString desktopEntryPath();
QString albumMimePackagePath();

// Quotes one argument of an Exec line and escapes it for the desktop entry's string value.
QString quotedExecArgument(const QString &argument);

} // namespace registration

// Registers the program at every start: the settings keys of its commands and album type,
// the desktop entry and the album MIME type (rewritten only when they changed; the desktop's
// caches are refreshed in the background when their tools are installed). Failures are
// silent: the program starts in any case.
void fnRegisterProgID();

// Offers the file associations (the first start without a file); true once it was shown.
bool showFileAssociationOffer();
