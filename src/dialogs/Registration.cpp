#include "dialogs/Registration.h"

#include "dialogs/frmExtAssoc.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/codec/AtomicWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace registration {

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Writes text to path unless it already holds exactly that; true when the file changed.
// A write that fails (a full disk) leaves the file as it was.
bool writeIfChanged(const QString &path, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return false;
    current.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return imaging::replaceFileContents(path, bytes).ok();
}

// Refreshes a desktop cache with its tool, when the tool is installed; never waited for.
void refreshInBackground(const QString &tool, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty())
        QProcess::startDetached(program, {folder});
}

} // namespace

QString quotedExecArgument(const QString &argument)
{
    // A path without reserved characters goes in as it is: xdg-mime reads the program of a
    // default application from the Exec line's first word and finds no quoted one.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool plain = !argument.isEmpty()
        && std::none_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    if (plain)
        return QString(argument).replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Inside the quotes, ", `, $ and \ are escaped with a backslash; then the whole value is
    // a desktop entry string, whose own escape doubles each backslash; % is doubled as the
    // Exec field codes ask.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

QString desktopEntryText(const QString &programPath)
{
    const QString exec = quotedExecArgument(programPath) + QStringLiteral(" %f");
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Image Sorvane\n"
                          "GenericName=Document Imaging\n"
                          "Comment=Scan, view, annotate and save images and multi-page documents\n"
                          "Exec=%1\n"
                          "TryExec=%2\n"
                          "Icon=image-x-generic\n"
                          "Terminal=false\n"
                          "Categories=Graphics;Viewer;Scanning;\n"
                          "MimeType=%3;\n"
                          "Actions=Open;\n"
                          "\n"
                          "[Desktop Action Open]\n"
                          "Name=Open\n"
                          "Exec=%1\n")
        .arg(exec, QString(programPath).replace(QLatin1Char('\\'), QStringLiteral("\\\\")), kAlbumMimeType);
}

QString mimePackageText()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>Image Sorvane album</comment>\n"
                          "    <sub-class-of type=\"text/plain\"/>\n"
                          "    <glob pattern=\"*.dvl\"/>\n"
                          "  </mime-type>\n"
                          "  <mime-type type=\"%2\">\n"
                          "    <comment>DCX multi-page PCX image</comment>\n"
                          "    <magic priority=\"50\">\n"
                          "      <match type=\"little32\" value=\"0x3ade68b1\" offset=\"0\"/>\n"
                          "    </magic>\n"
                          "    <glob pattern=\"*.dcx\"/>\n"
                          "  </mime-type>\n"
                          "  <mime-type type=\"%3\">\n"
                          "    <comment>CALS raster image</comment>\n"
                          "    <glob pattern=\"*.cal\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(kAlbumMimeType, kDcxMimeType, kCalsMimeType);
}

QString desktopEntryPath()
{
    return dataHome() + QStringLiteral("/applications/") + kDesktopId;
}

QString mimePackagePath()
{
    return dataHome() + QStringLiteral("/mime/packages/sorvane.xml");
}

namespace {

// The package of earlier versions, which declared the album type alone.
QString earlierMimePackagePath()
{
    return dataHome() + QStringLiteral("/mime/packages/sorvane-album.xml");
}

} // namespace

} // namespace registration

void fnRegisterProgID()
{
    using namespace registration;
    const QString program = QCoreApplication::applicationFilePath();
    const QString command = program + QStringLiteral(" %1");
    const auto root = registry::Hive::ClassesRoot;
    registry::setValue(root, kProgId, QString(), QStringLiteral("Image Sorvane"));
    registry::setValue(root, kProgId + QStringLiteral("\\shell\\open\\command"), QString(), command);
    registry::setValue(root, kProgId + QStringLiteral("\\shell\\edit\\command"), QString(), command);
    registry::setValue(root, kProgId + QStringLiteral("\\CurVer"), QString(), kProgId);
    registry::setValue(root, kProgId + QStringLiteral("\\DefaultIcon"), QString(), program + QStringLiteral(",0"));
    registry::setValue(root, QStringLiteral(".dvl"), QString(), kProgId);
    registry::setValue(root, QStringLiteral(".dvl"), QStringLiteral("Perceived Type"), QStringLiteral("text"));

    const bool earlierPackageGone = QFile::exists(earlierMimePackagePath()) && QFile::remove(earlierMimePackagePath());
    if (writeIfChanged(mimePackagePath(), mimePackageText()) || earlierPackageGone)
        refreshInBackground(QStringLiteral("update-mime-database"), dataHome() + QStringLiteral("/mime"));
    if (writeIfChanged(desktopEntryPath(), desktopEntryText(program)))
        refreshInBackground(QStringLiteral("update-desktop-database"), dataHome() + QStringLiteral("/applications"));
}

bool showFileAssociationOffer()
{
    frmExtAssoc dialog;
    dialogs::provider().showModal(&dialog);
    return true;
}
