#pragma once

#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "archive/ArchiveTimings.h"
#include "archive/frmTCPIP.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "support/ArchiveClientSetup.h"
#include "support/ArchiveTestServer.h"
#include "support/FakeArchiveHost.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

// A scripted archive server on 127.0.0.1, a fake main window, scripted boxes and short
// timer durations, with the shared state at its start values.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(server.listen());
        m_client.emplace(server);
    }

    void TearDown() override
    {
        m_client.reset();
        EXPECT_EQ(screen::mousePointer(), screen::Default) << "the busy pointer was left on";
        screen::setMousePointer(screen::Default);
    }

    // A user logged in as the login dialog leaves it.
    void logIn(bool retrieve = true, bool archiveRight = true)
    {
        host.setLoginPanelText(QStringLiteral("JDOE"));
        modVars.RightRetrieve = retrieve;
        modVars.RightArchive = archiveRight;
        host.loginPanelWrites.clear();
        host.rightsWhenPanelSet.clear();
    }

    // The program's settings key is emptied for a test and put back as the test process
    // keeps it (the association offer already made), so later main windows offer nothing.
    void clearSettings()
    {
        if (!m_settingsCleared)
            m_fileAssoc = registry::appValue(QStringLiteral("FileAssoc"));
        m_settingsCleared = true;
        registry::deleteKey(registry::Hive::LocalMachine, registry::kAppKey);
    }
    void restoreSettings()
    {
        registry::deleteKey(registry::Hive::LocalMachine, registry::kAppKey);
        if (!m_fileAssoc.isEmpty())
            registry::setAppValue(QStringLiteral("FileAssoc"), m_fileAssoc);
    }

    // Waits of a few tenths of a second, for the tests that wait them out.
    static void shortWaits() { archiveTimings().waitMs = archiveTimings().uploadWaitMs = 150; }

    // A port on 127.0.0.1 where nothing listens: connections are refused at once.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();   // closed again when probe goes
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Runs the socket window d to its end; labels gets every text its progress label showed.
    static int driveRecordingLabels(QDialog *d, QStringList &labels)
    {
        auto *window = qobject_cast<frmTCPIP *>(d);
        EXPECT_TRUE(window);
        if (!window)
            return QDialog::Rejected;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (labels.isEmpty() || labels.last() != window->lblProcess->text())
                labels << window->lblProcess->text();
        });
        watch.start(1);
        return driveModal(d);
    }

    // Messages as shown, texts only.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : script.shownMessages())
            texts << m.text;
        return texts;
    }

    // A server's text as a message shows it: a few short lines that begin as the server's
    // text began, in a box that fits on a screen.
    static void expectShortServerText(const QString &shown, const QByteArray &replyStart)
    {
        EXPECT_LE(shown.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))).size(), 8) << shown.left(300).toStdString();
        EXPECT_LE(shown.size(), 800);
        EXPECT_TRUE(shown.contains(QString::fromLatin1(replyStart))) << shown.left(300).toStdString();
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), shown);
        EXPECT_LE(box.sizeHint().height(), 600);
    }

    // The longest time the event loop went without turning while this lived.
    class LongestPause {
    public:
        LongestPause()
        {
            m_clock.start();
            QObject::connect(&m_tick, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
            m_tick.start(10);
        }
        qint64 ms() const { return std::max(m_longest, m_clock.elapsed()); }

    private:
        QTimer m_tick;
        QElapsedTimer m_clock;
        qint64 m_longest = 0;
    };

    ScriptedDialogs script;
    ArchiveTestServer server;
    FakeArchiveHost host;
    ArchiveCommands commands{host};

private:
    std::optional<ArchiveClientSetup> m_client;
    bool m_settingsCleared = false;
    QString m_fileAssoc;
};
