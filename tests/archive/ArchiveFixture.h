#pragma once

#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "archive/ArchiveTimings.h"
#include "platform/Screen.h"
#include "support/ArchiveTestServer.h"
#include "support/FakeArchiveHost.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

// A scripted archive server on 127.0.0.1, a fake main window, scripted boxes and short
// timer durations, with the shared state at its start values.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        m_savedTimings = archiveTimings();
        // Steps quick, waits long enough never to expire by accident on a busy machine.
        archiveTimings() = ArchiveTimings{5, 5000, 5000, 30};
        ASSERT_TRUE(server.listen());
        modTCP.RemoteHost = QStringLiteral("127.0.0.1");
        modTCP.RetPort = QString::number(server.retrievalPort());
        modTCP.AchPort = QString::number(server.archivePort());
        QFile::remove(archive::workingFilePath());
    }

    void TearDown() override
    {
        archiveTimings() = m_savedTimings;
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

    // Messages as shown, texts only.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : script.shownMessages())
            texts << m.text;
        return texts;
    }

    ScriptedDialogs script;
    ArchiveTestServer server;
    FakeArchiveHost host;
    ArchiveCommands commands{host};

private:
    ArchiveTimings m_savedTimings;
};
