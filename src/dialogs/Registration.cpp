#include "dialogs/Registration.h"

#include "dialogs/MimeAppsList.h"
#include "dialogs/frmExtAssoc.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/SettingsNotice.h"
#include "platform/codec/AtomicWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace registration {

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool holdsExactly(const QString &path, const QByteArray &bytes)
{
    QFile current(path);
    return current.open(QIODevice::ReadOnly) && current.readAll() == bytes;
}

// Makes the folder of path, with the system's reason when it cannot.
Status makeFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        return Status::failure(QStringLiteral("The folder %1 could not be made: %2.")
                                   .arg(folder, QString::fromLocal8Bit(error.message().c_str())));
    return {};
}

// Writes text to path unless it already holds exactly that; true when the file changed.
// A write that fails (a full disk) leaves the file as it was and says why.
Result<bool> writeIfChanged(const QString &path, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (holdsExactly(path, bytes))
        return false;
    if (Status folder = makeFolderOf(path); !folder)
        return folder;
    if (Status written = imaging::replaceFileContents(path, bytes); !written)
        return written;
    return true;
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

Status installWithList(const MimeAppsList &list)
{
    struct Pending {
        QString path;
        QByteArray bytes;
        QString cacheTool;   // the desktop cache that lists the file, refreshed once it changed
        QString cacheFolder;
    };
    // The user's list is written first, as the file the user asked for, and replaces its old
    // copy last, so that it names the desktop entry only once the entry is in place.
    const QList<Pending> files = {
        {MimeAppsList::userFilePath(), list.text().toUtf8(), {}, {}},
        {desktopEntryPath(), desktopEntryText(QCoreApplication::applicationFilePath()).toUtf8(),
         QStringLiteral("update-desktop-database"), dataHome() + QStringLiteral("/applications")},
        {mimePackagePath(), mimePackageText().toUtf8(), QStringLiteral("update-mime-database"),
         dataHome() + QStringLiteral("/mime")},
    };
    struct Written {
        const Pending *file;
        std::unique_ptr<imaging::FileReplacement> replacement;
    };
    std::vector<Written> written;
    for (const Pending &file : files) {
        if (holdsExactly(file.path, file.bytes))
            continue;
        if (Status folder = makeFolderOf(file.path); !folder)
            return folder;
        auto replacement = std::make_unique<imaging::FileReplacement>(file.path);
        if (Status opened = replacement->open(); !opened)
            return opened;
        if (Status whole = replacement->write(file.bytes); !whole)
            return whole;
        written.push_back({&file, std::move(replacement)});
    }
    // Every file is whole beside its place: only now does any of them replace its old copy,
    // the list (when it changed) last.
    if (!written.empty() && written.front().file == &files.front())
        std::rotate(written.begin(), written.begin() + 1, written.end());
    for (const Written &w : written) {
        if (Status replaced = w.replacement->commit(); !replaced)
            return replaced;
    }
    for (const Written &w : written) {
        if (!w.file->cacheTool.isEmpty())
            refreshInBackground(w.file->cacheTool, w.file->cacheFolder);
    }
    return {};
}

} // namespace registration

Status fnRegisterProgID()
{
    using namespace registration;
    const QString program = QCoreApplication::applicationFilePath();
    const QString command = program + QStringLiteral(" %1");
    struct Value {
        QString key;
        QString name;
        QString data;
    };
    const Value values[] = {
        {kProgId, {}, QStringLiteral("Image Sorvane")},
        {kProgId + QStringLiteral("\\shell\\open\\command"), {}, command},
        {kProgId + QStringLiteral("\\shell\\edit\\command"), {}, command},
        {kProgId + QStringLiteral("\\CurVer"), {}, kProgId},
        {kProgId + QStringLiteral("\\DefaultIcon"), {}, program + QStringLiteral(",0")},
        {QStringLiteral(".dvl"), {}, kProgId},
        {QStringLiteral(".dvl"), QStringLiteral("Perceived Type"), QStringLiteral("text")},
    };
    // Every key is tried; the first failure is the one told.
    Status saved;
    for (const Value &value : values) {
        const Status set = registry::setValue(registry::Hive::ClassesRoot, value.key, value.name, value.data);
        if (saved.ok())
            saved = set;
    }

    return saved;
}

Status keepDesktopFilesCurrent()
{
    using namespace registration;
    // Only the association dialog makes the desktop files, at the user's word.
    if (!QFileInfo::exists(desktopEntryPath()))
        return {};
    const Result<bool> package = writeIfChanged(mimePackagePath(), mimePackageText());
    const bool earlierPackageGone = QFile::exists(earlierMimePackagePath()) && QFile::remove(earlierMimePackagePath());
    if ((package.ok() && *package) || earlierPackageGone)
        refreshInBackground(QStringLiteral("update-mime-database"), dataHome() + QStringLiteral("/mime"));
    const Result<bool> entry = writeIfChanged(desktopEntryPath(), desktopEntryText(QCoreApplication::applicationFilePath()));
    if (entry.ok() && *entry)
        refreshInBackground(QStringLiteral("update-desktop-database"), dataHome() + QStringLiteral("/applications"));
    const Status failed = !entry.ok() ? entry.status() : package.status();
    if (failed.ok())
        return {};
    return Status::failure(QStringLiteral("The desktop files that let Image Sorvane open the file types you associated "
                                          "with it could not be brought up to date with the program:\n%1")
                               .arg(failed.error()));
}

bool showFileAssociationOffer()
{
    frmExtAssoc dialog;
    dialogs::provider().showModal(&dialog);
    return true;
}
