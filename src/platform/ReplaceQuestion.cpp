/*
 * Decides whether saving over name needs the user's consent and builds the question when it does.
 * confirm compares the file that name now leads to with the stamp taken when the file was opened,
 * by device and inode. A save to an unrelated path, or to the same file found unchanged, returns
 * at once without asking. Otherwise one of the fixed texts says what changed and where the save
 * would go. The user must answer Yes, which is not the default, or nothing is saved.
 */
#include "platform/ReplaceQuestion.h"

#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replacing {
namespace {

// Followed by what changed (one of the below), where the save would go, and kSaveAnyway.
const QString kChanged = QStringLiteral("The file \"%1\" has changed since you opened it: %2");
const QString kSaveAnyway = QStringLiteral("Do you want to save anyway?");
const QString kWritten = QStringLiteral(
    "it was written since, by another program or another copy of Image Sorvane. Saving now puts your %1 in place of "
    "what was written.");
const QString kGone = QStringLiteral("there is no longer a file under its name: it was moved, renamed or deleted.");
const QString kAnotherFile = QStringLiteral("another file%1 now stands under its name.");
const QString kAnotherOfYours = QStringLiteral(
    "another file now stands under its name: another program, or another copy of Image Sorvane, may have saved it "
    "since.");
const QString kLeadsElsewhere = QStringLiteral("its name now leads to another file, \"%1\"%2.");
const QString kOwnedBy = QStringLiteral(", which belongs to the user \"%1\"");
const QString kGoesInPlace = QStringLiteral("The save would write your %2 to \"%1\", in place of that file.");
const QString kGoesAnew = QStringLiteral("The save would write your %2 to \"%1\" as a new file.");

// The name of the user uid, or its number.
QString userName(uid_t uid)
{
    // A nonzero result or a missing entry, including a name too long for this buffer, falls back
    // to the number.
    std::vector<char> buffer(4096);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// ", which belongs to the user …" for a file of another user than this one; empty otherwise.
QString ownerOf(const QString &file)
{
    struct stat info {};
    // A file that cannot be stat-ed, or that belongs to the effective user, gets no owner clause.
    if (::stat(QFile::encodeName(file).constData(), &info) != 0 || info.st_uid == ::geteuid())
        return {};
    return kOwnedBy.arg(userName(info.st_uid));
}

QString absolute(const QString &path)
{
    // cleanPath makes "a/./b" and "a/b" compare equal.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

std::optional<imaging::ReplacedFile> confirm(const QString &name, const QString &openedName,
                                             const std::optional<imaging::FileAsOpened> &opened, Saved saved, QWidget *owner)
{
    // yours fills the %1 of kWritten and the %2 of kGoesInPlace and kGoesAnew.
    const QString yours = saved == Saved::Album ? QStringLiteral("album") : QStringLiteral("document");
    imaging::ReplacedFile replaced;
    replaced.leadsTo = imaging::stampOf(name);
    // Only counts when both stamps exist.
    const bool sameFile = opened && replaced.leadsTo && replaced.leadsTo->device == opened->stamp.device
        && replaced.leadsTo->inode == opened->stamp.inode;
    // A match by path also counts, so a file that replaced the opened one under its name is still
    // questioned.
    if (!sameFile && !(opened && absolute(name) == absolute(openedName)))
        return replaced;
    replaced.asOpened = opened;
    if (sameFile && imaging::sameFileUnchanged(*replaced.leadsTo, opened->stamp))
        return replaced;
    // Where there is not even a folder to save into, the save says so itself.
    const QString destination = absolute(imaging::writeTarget(name));
    // With neither a file nor a folder, nothing is asked.
    if (!replaced.leadsTo && !QFileInfo(destination).dir().exists())
        return replaced;

    QString what;
    if (!replaced.leadsTo)
        what = kGone;
    else if (sameFile)
        what = kWritten.arg(yours);
    else if (destination != absolute(name))
        what = kLeadsElsewhere.arg(destination, ownerOf(destination));
    else if (const QString owner = ownerOf(destination); !owner.isEmpty())
        what = kAnotherFile.arg(owner + QLatin1Char(','));
    else
        what = kAnotherOfYours;
    QStringList question{kChanged.arg(name, what)};
    // For the same file the destination is that file, so no line about where the save goes is
    // added.
    if (!sameFile)
        question << (replaced.leadsTo ? kGoesInPlace : kGoesAnew).arg(destination, yours);
    question << kSaveAnyway;
    // Any answer but Yes cancels, and No is the default.
    if (dialogs::askConfirmation(question.join(QLatin1Char('\r')), dialogs::Buttons::YesNo, owner, dialogs::Answer::No)
        != dialogs::Answer::Yes)
        return std::nullopt;
    return replaced;
}

} // namespace replacing
