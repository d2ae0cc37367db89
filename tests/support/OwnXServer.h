#pragma once

#include "support/TestPaths.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Ends process, asked first and then made to.
inline void endProcess(QProcess &process, int waitMs)
{
    process.terminate();
    if (!process.waitForFinished(waitMs))
        process.kill();
    process.waitForFinished(waitMs);
}

// An X server of the test's own (Xvfb), on a display number it picks itself, with one
// screen of the given size; display() is empty when none could be started.
class OwnXServer {
public:
    explicit OwnXServer(QSize screen = QSize(1024, 768))
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // Without -noreset the server starts over whenever its last client leaves, and a start
        // of the next batch that arrives meanwhile cannot connect.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.contains('\n') && m_server.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~OwnXServer() { endProcess(m_server, 10000); }
    OwnXServer(const OwnXServer &) = delete;
    OwnXServer &operator=(const OwnXServer &) = delete;
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// twm on display, as a user's window manager frames and places windows: title bars and
// borders of its own, each window put where it falls (no click to place it). running() is
// false when twm is not installed or did not start.
class OwnWindowManager {
public:
    explicit OwnWindowManager(const QString &display)
    {
        const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
        if (twm.isEmpty() || display.isEmpty())
            return;
        // The X server's own font only: a bare server has no other.
        const QString configuration = scratchPath(QStringLiteral("twmrc"));
        QFile rc(configuration);
        if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        rc.write("RandomPlacement\nNoGrabServer\nTitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                 "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
        rc.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_twm.setProcessEnvironment(environment);
        m_twm.setProcessChannelMode(QProcess::MergedChannels);
        m_twm.start(twm, {QStringLiteral("-f"), configuration});
        // It takes the screen at once, or ends with a complaint.
        m_twm.waitForFinished(1000);
    }
    ~OwnWindowManager() { endProcess(m_twm, 5000); }
    OwnWindowManager(const OwnWindowManager &) = delete;
    OwnWindowManager &operator=(const OwnWindowManager &) = delete;
    bool running() const { return m_twm.state() == QProcess::Running; }
    QByteArray output() { return m_twm.readAll(); }

private:
    QProcess m_twm;
};
