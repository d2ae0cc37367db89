// The program asked to end by a signal (SIGTERM at logout, SIGINT, SIGHUP) ends in its own
// time: a save under way stops and leaves no file behind, the archive lock is given back as
// Exit gives it back, and nothing is asked. The desktop session that ends the program asks
// the save question as Exit does.
#include "ArchiveWindowFixture.h"

#include "archive/frmArchRetrieve.h"
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/EndSignals.h"
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/ImageCodec.h"
#include "support/DocumentDialogDrivers.h"
#include "support/DocumentFixtures.h"
#include "support/FileContents.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

using dialogs::Answer;

namespace {

const QString kSaveChanges = QStringLiteral("Image has been modified! Save changes?");

// The program's handling of the signals, as main() sets it up, for one test.
class CaughtSignals {
public:
    explicit CaughtSignals(frmImgClnt &window)
    {
        endsignals::install([&window](int signal) { window.endOnSignal(signal); });
    }
    ~CaughtSignals()
    {
        endsignals::uninstall();
        imaging::resumeReplacements();
    }
    CaughtSignals(const CaughtSignals &) = delete;
    CaughtSignals &operator=(const CaughtSignals &) = delete;
};

// Runs the program's event loop as main() does, until the program ends (at most 30 s).
int runUntilTheProgramEnds()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(30000);
    return QCoreApplication::exec();
}

// Sends signal to this process once a file whose name starts with prefix has grown past
// bytes in folder: a save well under way.
class SignalOnFile {
public:
    SignalOnFile(const QString &folder, const QByteArray &prefix, qint64 bytes, int signal)
        : m_watch(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_MODIFY);
        m_thread = std::thread([this, folder, prefix, bytes, signal] {
            alignas(struct inotify_event) char buffer[4096];
            for (ssize_t n; !m_sent && (n = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < n && !m_sent;) {
                    const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                    at += ssize_t(sizeof(struct inotify_event) + event->len);
                    const QByteArray name(event->len > 0 ? event->name : "");
                    if (name.startsWith(prefix) && QFileInfo(folder + QLatin1Char('/') + QFile::decodeName(name)).size() > bytes) {
                        ::kill(::getpid(), signal);
                        m_sent = true;
                    }
                }
            }
        });
    }
    ~SignalOnFile()
    {
        ::close(m_watch);   // ends the thread's read
        m_thread.join();
    }
    bool sent() const { return m_sent; }

private:
    int m_watch;
    std::atomic<bool> m_sent {false};
    std::thread m_thread;
};

class EndingTest : public ::testing::Test {
protected:
    ScriptedDialogs script;
    std::unique_ptr<frmImgClnt> window = shownMainWindow();
};

} // namespace

// SIGTERM in the middle of a long save: the save stops between pages, its file is removed,
// the document on the disk is as it was, and the program ends without a question.
TEST_F(EndingTest, ASignalDuringASaveStopsItAndLeavesNoFile)
{
    const QString folder = scratchPath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/long.tif");
    writeFaxTiff(path, 300, 1600, 2000);
    const QByteArray before = fileBytes(path);
    window->fnOpenImgFile(path);
    window->mnuToolsFlip_Click();
    CaughtSignals caught(*window);
    SignalOnFile signal(folder, ".TEMPSAVE.", 8 * 1024 * 1024, SIGTERM);
    // Saved uncompressed, every page is coded anew: a save of some seconds.
    script.onModal(saveAsWith(path, 4, [](frmImgSvSettings &d) {
        d.cmbCompression->setCurrentIndex(d.cmbCompression->findText(QStringLiteral("0 Uncompressed")));
    }));
    script.answerMessage(Answer::Yes);   // replace the file?

    // File, Save As from the program's event loop, as a user gives it.
    QTimer::singleShot(0, window.get(), [this] { window->mnuFileSaveAs_Click(); });

    EXPECT_EQ(runUntilTheProgramEnds(), 128 + SIGTERM);
    ASSERT_TRUE(signal.sent());
    EXPECT_EQ(endsignals::received(), SIGTERM);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"long.tif"}) << "no file is left";
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(script.messageTexts().filter(QStringLiteral("could not")).isEmpty()) << "the stop is no failure to report";
}

namespace {

class EndingWithArchive : public ArchiveWindowFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ArchiveWindowFixture::SetUp();
        serveAFaxAsA1();
        // Archive, Retrieve of A1: the record is held for this user.
        script.onModal([](QDialog *d) {
            auto *dialog = qobject_cast<frmArchRetrieve *>(d);
            return driveModal(d, [dialog] {
                dialog->txtAchID->setText(QStringLiteral("a1"));
                dialog->txtParm1->setText(QStringLiteral("p1"));
                dialog->txtParm2->setText(QStringLiteral("p2"));
                dialog->cmdOK->click();
            });
        });
        script.onModal([](QDialog *d) { return driveModal(d); });
        window->mnuArchRetrieve_Click();
    }

    QList<QByteArray> sent(const QByteArray &prefix) const
    {
        QList<QByteArray> found;
        for (const QByteArray &r : server.requests())
            if (r.startsWith(prefix))
                found << r;
        return found;
    }
};

} // namespace

// Each of the signals ends the program as Exit would, less the question: the record held is
// given back and the archive session ended; the unsaved edit is not saved.
TEST_P(EndingWithArchive, ASignalGivesBackTheArchiveLockAsExitDoes)
{
    const int signal = GetParam();
    ASSERT_FALSE(server.document("A1")->lockedBy.isEmpty());
    const QString retrieved = modVars.CurFileName;
    window->mnuToolsFlip_Click();
    {
        CaughtSignals caught(*window);
        ::raise(signal);
        EXPECT_EQ(runUntilTheProgramEnds(), 128 + signal);
        EXPECT_EQ(endsignals::received(), signal);
        // What main() does once the event loop has ended.
        script.onModal([](QDialog *d) { return driveModal(d); });
        script.onModal([](QDialog *d) { return driveModal(d); });
        window->releaseArchiveAtEnd();
    }
    EXPECT_EQ(sent("UNLOCK - "), QList<QByteArray>{"UNLOCK - A1"});
    EXPECT_EQ(sent("LOGOUT").size(), 1u);
    EXPECT_TRUE(server.document("A1")->lockedBy.isEmpty()) << "the record is free for every other user";
    EXPECT_TRUE(script.shownMessages().empty()) << "nothing is asked";
    EXPECT_FALSE(QFileInfo::exists(retrieved)) << "the retrieved copy goes with the program, its edit unsaved";
    modVars.ImageModified = false;
}

INSTANTIATE_TEST_SUITE_P(EverySignal, EndingWithArchive, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
                         });

// The desktop session's end asks the save question as Exit does: Cancel keeps the program
// (and cancels the session's end), Yes saves, No lets the changes go, and the close that
// then ends the program asks nothing more.
TEST_F(EndingTest, TheSessionsEndAsksTheSaveQuestionAsExitDoes)
{
    const QString path = scratchPath(QStringLiteral("pages.tif"));
    writeFaxTiff(path, 2);
    const QByteArray before = fileBytes(path);
    window->fnOpenImgFile(path);
    EXPECT_TRUE(window->mayEndSession()) << "an unchanged document asks nothing";
    EXPECT_TRUE(script.shown().empty());

    window->mnuToolsFlip_Click();
    script.answerMessage(Answer::Cancel);
    EXPECT_FALSE(window->mayEndSession());
    ASSERT_EQ(script.shownMessages().size(), 1u);
    EXPECT_EQ(script.shownMessages()[0].text, kSaveChanges);
    EXPECT_EQ(script.shownMessages()[0].buttons, dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(modVars.ImageModified);

    script.clear();
    script.answerMessage(Answer::Yes);
    EXPECT_TRUE(window->mayEndSession());
    EXPECT_NE(fileBytes(path), before) << "saved";
    EXPECT_FALSE(modVars.ImageModified);

    window->mnuToolsFlip_Click();
    const QByteArray saved = fileBytes(path);
    script.clear();
    script.answerMessage(Answer::No);
    EXPECT_TRUE(window->mayEndSession());
    EXPECT_EQ(script.shownMessages().size(), 1u);
    EXPECT_TRUE(window->close()) << "the session ends the program";
    EXPECT_EQ(script.shownMessages().size(), 1u) << "asked once";
    EXPECT_EQ(fileBytes(path), saved);
}
