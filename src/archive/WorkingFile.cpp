#include "archive/WorkingFile.h"

#include "common/modVars.h"
#include "platform/AppDirs.h"
#include "platform/codec/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {
namespace {

const QString kWorkingFileName = QStringLiteral("DVL_WORKING.ACH");
const QString kNoteName = QStringLiteral("DVL_WORKING.RUN");

QString notePath()
{
    return appdirs::workingFile(kNoteName);
}

// The note's lines: the run's process id, then the locked record with its login, host and
// retrieval port (empty when none is held).
QStringList readNote()
{
    QFile file(notePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.read(4096)).split(QLatin1Char('\n'));
    while (lines.size() < 5)
        lines.append(QString());
    return lines;
}

bool isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (pid == qint64(::getpid()))
        return true;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A run killed a moment ago may linger as a zombie until it is reaped, and its number
    // may have gone to another program since: neither is a run of this program.
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QFile stat(proc + QStringLiteral("stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.read(512);
        const qsizetype end = text.lastIndexOf(')');
        if (end >= 0 && end + 2 < text.size() && (text[end + 2] == 'Z' || text[end + 2] == 'X'))
            return false;
    }
    const QString exe = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() || self.isEmpty() || exe == self;
}

void writeNote(const QStringList &lines)
{
    QString error;
    if (!prepareWorkingFolder(&error))
        return;
    // A note that cannot be written costs only the help after a crash.
    (void)imaging::replaceFileContents(notePath(), lines.join(QLatin1Char('\n')).toUtf8());
}

} // namespace

QString workingFilePath()
{
    return appdirs::workingFile(kWorkingFileName);
}

bool prepareWorkingFolder(QString *error)
{
    const QString dir = appdirs::workingDir();
    // The folder holds documents of the archive: nobody else may list or open them.
    if (!QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dir), QString::fromLocal8Bit(::strerror(errno)));
        return false;
    }
    return true;
}

bool createWorkingFile(QFile &file, QString *error)
{
    const QString path = workingFilePath();
    file.setFileName(path);
    if (!prepareWorkingFolder(error))
        return false;
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(::strerror(errno)));
        return false;
    }
    // Unbuffered: every write reaches the file at once, so a full disk shows at the write
    // that meets it, with the system's reason.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

void removeWorkingFile()
{
    QFile::remove(workingFilePath());
    const QStringList note = readNote();
    if (!note.isEmpty() && note[0].toLongLong() == qint64(::getpid()))
        QFile::remove(notePath());
}

void noteWorkingFile(const QString &achId, const QString &login)
{
    const QString pid = QString::number(::getpid());
    writeNote(achId.isEmpty() ? QStringList{pid} : QStringList{pid, achId, login, modTCP.RemoteHost, modTCP.RetPort});
}

void forgetNotedLock()
{
    const QStringList note = readNote();
    if (!note.isEmpty() && note[0].toLongLong() == qint64(::getpid()))
        writeNote({note[0]});
}

std::optional<LeftLock> lockLeftByEndedRun()
{
    const QStringList note = readNote();
    if (note.isEmpty() || isRunning(note[0].toLongLong()) || note[1].isEmpty())
        return std::nullopt;
    return LeftLock{note[1], note[2], note[3], note[4]};
}

void forgetLeftLock()
{
    const QStringList note = readNote();
    if (!note.isEmpty() && !isRunning(note[0].toLongLong()))
        QFile::remove(notePath());
}

void removeWorkingFileOfEndedRun()
{
    const QStringList note = readNote();
    const bool noted = !note.isEmpty();
    if (noted && isRunning(note[0].toLongLong()))
        return;   // another run of the program is using it
    QFile::remove(workingFilePath());
    if (noted && note[1].isEmpty())
        QFile::remove(notePath());
}

} // namespace archive
