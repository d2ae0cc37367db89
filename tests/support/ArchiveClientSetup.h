#pragma once

#include "common/modVars.h"
#include "archive/ArchiveCommands.h"
#include "archive/ArchiveTimings.h"
#include "support/ArchiveTestServer.h"

#include <QFile>

// Points the archive client at server on 127.0.0.1, as a login leaves it, with no working
// file yet. Steps are quick; waits are long enough never to expire by accident on a busy
// machine. The timings in force before are given back when this goes.
class ArchiveClientSetup {
public:
    explicit ArchiveClientSetup(const ArchiveTestServer &server) : m_savedTimings(archiveTimings())
    {
        archiveTimings() = ArchiveTimings{5, 5000, 5000, 30};
        modTCP.RemoteHost = QStringLiteral("127.0.0.1");
        modTCP.RetPort = QString::number(server.retrievalPort());
        modTCP.AchPort = QString::number(server.archivePort());
        QFile::remove(archive::workingFilePath());
    }
    ~ArchiveClientSetup() { archiveTimings() = m_savedTimings; }
    ArchiveClientSetup(const ArchiveClientSetup &) = delete;
    ArchiveClientSetup &operator=(const ArchiveClientSetup &) = delete;

private:
    ArchiveTimings m_savedTimings;
};
