/*
 * Runs a private CUPS scheduler whose configuration, spool, state and logs all live in a temporary
 * folder, and which listens only on a Unix socket there. The constructor checks that cupsd and
 * lpadmin exist, writes both configuration files, starts cupsd and polls lpstat -r until the
 * scheduler reports that it is running; otherwise m_why explains what went wrong. admin runs any
 * CUPS tool against that socket through CUPS_SERVER, and addQueue and jobs are built on it. useIt
 * points this process's own CUPS calls at the same socket.
 */
#include "support/PrintServer.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Tools are looked up only in these folders, not on PATH, so the sbin programs are found even when
// the user's path leaves them out.
const QStringList kSystemFolders = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")};

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

PrintServer::PrintServer()
{
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), kSystemFolders);
    if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin"), kSystemFolders).isEmpty()) {
        m_why = QStringLiteral("cupsd or lpadmin is not installed (cups-daemon, cups-client)");
        return;
    }
    const QString root = m_folder.path();
    for (const char *sub : {"conf", "spool", "cache", "state", "tmp", "log"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    // The spool must be reachable by the user cupsd runs its filters as.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    m_socket = root + QStringLiteral("/cups.sock");
    // %1 is the temporary root throughout; FileDevice Yes permits the file: device URI that
    // addQueue uses.
    const QString files = QStringLiteral(
        "ServerRoot %1/conf\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\nTempDir %1/tmp\n"
        "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
        "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nFileDevice Yes\nSystemGroup root\n").arg(root);
    // Only the socket, no network, no sharing; anyone on the socket may do anything.
    const QString daemon = QStringLiteral(
        "Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n").arg(m_socket);
    if (!writeFile(root + QStringLiteral("/conf/cups-files.conf"), files) || !writeFile(root + QStringLiteral("/conf/cupsd.conf"), daemon)) {
        m_why = QStringLiteral("cannot write the configuration");
        return;
    }
    // Its messages go to a file, never to a pipe that may close before it ends.
    m_daemon.setStandardOutputFile(root + QStringLiteral("/log/cupsd.out"));
    // Both streams share one file, with errors appended, so the no-answer reason can quote its
    // tail.
    m_daemon.setStandardErrorFile(root + QStringLiteral("/log/cupsd.out"), QIODevice::Append);
    endsWithThisProcess(m_daemon);
    // -f keeps cupsd in the foreground as the QProcess's own child, so the destructor can end it;
    // -c and -s name the two files just written.
    m_daemon.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/conf/cupsd.conf"),
                           QStringLiteral("-s"), root + QStringLiteral("/conf/cups-files.conf")});
    if (!m_daemon.waitForStarted(10000)) {
        m_why = QStringLiteral("cupsd did not start");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Polls every 100 ms for up to 20 seconds and stops early if cupsd exits.
    while (clock.elapsed() < 20000 && m_daemon.state() == QProcess::Running) {
        // lpstat -r succeeds either way; its words tell.
        QString state;
        if (admin(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &state) && state.trimmed() == QLatin1String("scheduler is running")) {
            m_running = true;
            return;
        }
        QThread::msleep(100);
    }
    QFile said(root + QStringLiteral("/log/cupsd.out"));
    // The reason quotes the last 400 bytes of cupsd's output.
    m_why = QStringLiteral("cupsd did not answer: ")
        + (said.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(said.readAll().right(400)) : QString());
}

PrintServer::~PrintServer()
{
    endServer(m_daemon);
}

void PrintServer::useIt() const
{
    // Sets the variable for this process and for any children it starts afterwards.
    qputenv("CUPS_SERVER", m_socket.toLocal8Bit());
}

bool PrintServer::admin(const QString &command, const QStringList &arguments, QString *output) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // When the tool is missing from those folders, the name is empty, the start fails and
    // waitForFinished returns false, so admin reports failure.
    tool.start(QStandardPaths::findExecutable(command, kSystemFolders), arguments);
    const bool finished = tool.waitForFinished(20000);
    // Output is read even when the tool failed, since the merged channels carry its error message.
    if (output)
        *output = QString::fromLocal8Bit(tool.readAll());
    // Success needs all three: the tool finished within 20 seconds, did not crash and exited with
    // 0.
    return finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool PrintServer::addQueue(const QString &name) const
{
    // A raw queue: the document goes to /dev/null as the program sends it.
    return admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                              QStringLiteral("file:///dev/null"), QStringLiteral("-m"), QStringLiteral("raw")});
}

int PrintServer::jobs(const QString &queue) const
{
    QString listing;
    if (!admin(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue}, &listing))
        return -1;
    // With -W all, completed jobs are listed along with pending ones, one line each, so the count
    // of non-empty lines is the job count; -1 marks a failed lpstat, distinct from zero jobs.
    return int(listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}
