#include "support/TestIsolation.h"

#include "archive/ArchiveTimings.h"
#include "common/modVars.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <cstdlib>

#include <sys/stat.h>

namespace {

// What a test may leave running in the background is waited for this long at most.
constexpr int kSettleMs = 30000;

QString describe(const QWidget *window)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName(), window->windowTitle());
}

// Lets what the test started finish: posted deletes, thumbnails being made, pool work.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QElapsedTimer clock;
    clock.start();
    while (ThumbnailRenderer::instance().outstanding() > 0 && clock.elapsed() < kSettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThreadPool::globalInstance()->waitForDone(kSettleMs);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closes and deletes every window still there. Shown ones fail the test: the next test
// would meet them (a modal one takes every event). Hidden ones are only memory.
void closeLeftWindows()
{
    for (int round = 0; round < 3; ++round) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (windows.isEmpty())
            return;
        for (QWidget *window : windows) {
            if (window->isVisible())
                ADD_FAILURE() << "the test left a window open: " << describe(window).toStdString();
            window->hide();
            delete window;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// True while a process runs whose command line names something inside folder.
bool processUses(const QString &folder)
{
    const QByteArray inside = QFile::encodeName(folder) + '/';
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString pid = processes.next();
        if (processes.fileName().toLatin1() == self)
            continue;
        QFile commandLine(pid + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly) && (commandLine.readAll() + '/').contains(inside))
            return true;
    }
    return false;
}

void makeOwnerOnly(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
}

} // namespace

bool useHomeIn(const QString &folder)
{
    static const std::pair<const char *, const char *> kVariables[] = {
        {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"},
    };
    for (const auto &[variable, name] : kVariables) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (!QDir().mkpath(path))
            return false;
        setenv(variable, QFile::encodeName(path).constData(), 1);
    }
    // Qt refuses a runtime folder others may enter.
    makeOwnerOnly(folder + QStringLiteral("/runtime"));
    return true;
}

// Cache refreshes the program starts and never waits for (update-mime-database) may still
// write into a test's folder; removed before they end, it would be made again.
void waitForProcessesUsing(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    while (processUses(folder) && clock.elapsed() < kSettleMs)
        QThread::msleep(20);
}

void removeWholeFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return;
    if (QDir(folder).removeRecursively())
        return;
    // A test left a folder that cannot be listed or written: open each one up before its
    // entries are removed.
    makeOwnerOnly(folder);
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext())
        removeWholeFolder(it.next());
    QDir(folder).removeRecursively();
}

FolderRemover::FolderRemover()
    : m_thread([this] { run(); })
{
}

FolderRemover::~FolderRemover()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void FolderRemover::remove(const QString &folder)
{
    {
        std::lock_guard lock(m_mutex);
        m_folders.push_back(folder);
    }
    m_wake.notify_one();
}

void FolderRemover::run()
{
    for (;;) {
        QString folder;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_folders.empty(); });
            if (m_folders.empty())
                return;
            folder = m_folders.front();
            m_folders.pop_front();
        }
        waitForProcessesUsing(folder);
        removeWholeFolder(folder);
    }
}

TestIsolation::TestIsolation(QString root, FolderRemover &remover)
    : m_root(std::move(root)), m_remover(remover), m_environment(QProcessEnvironment::systemEnvironment())
{
    // The settings every test starts with, written once (a settings write is flushed to disk).
    const QString start = m_root + QStringLiteral("/start-settings");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(start));
    // The association offer belongs to a first start; the tests of the offer clear this.
    registry::setAppValue(QStringLiteral("FileAssoc"), QStringLiteral("1"));
    m_startSettings = registry::storePath();
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
}

void TestIsolation::restoreEnvironment() const
{
    const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
    for (const QString &name : now.keys()) {
        if (!m_environment.contains(name))
            unsetenv(QFile::encodeName(name).constData());
    }
    for (const QString &name : m_environment.keys()) {
        const QString value = m_environment.value(name);
        if (now.value(name, QStringLiteral("\x01unset")) != value)
            setenv(QFile::encodeName(name).constData(), QFile::encodeName(value).constData(), 1);
    }
}

void TestIsolation::OnTestStart(const ::testing::TestInfo &)
{
    // A variable a test set (a PATH without programs) goes back to what the process had.
    restoreEnvironment();
    m_folder = m_root + QStringLiteral("/t") + QString::number(++m_started);
    if (!useHomeIn(m_folder)) {
        std::fprintf(stderr, "cannot make the test folder %s\n", qPrintable(m_folder));
        std::abort();
    }
    modVars = ModVars{};
    modTCP = ModTCP{};
    archiveTimings() = ArchiveTimings{};
    QDir().mkpath(QFileInfo(registry::storePath()).absolutePath());
    QFile::copy(m_startSettings, registry::storePath());
}

void TestIsolation::OnTestEnd(const ::testing::TestInfo &)
{
    settle();
    closeLeftWindows();
    if (QWidget *modal = QApplication::activeModalWidget())
        ADD_FAILURE() << "a modal window is still active: " << describe(modal).toStdString();
    dialogs::setProvider(nullptr);
    // Removed while the next tests run: a test's files can take a while to go.
    m_remover.remove(m_folder);
    m_folder.clear();
}
