// sorvane_archive_server: the test archive server as a program, so a person can log in,
// retrieve and commit from the real client.
//
//   sorvane_archive_server --documents DIR --user LOGIN:PASSWORD:RIGHTS [--user ...]
//                          [--ret-port 7001] [--ach-port 7002] [--listen 127.0.0.1]
//                          [--index-details "Case No,8,Year,4"]
//                          [--reply "ARCH: OPS=ARCH: STORAGE FULL"] [--reply-split 30:1500]
//                          [--content-chunks 65536:10] [--content-extra -1] [--lock-at-init]
//                          [--locked A2:U2] [--keep-case]
//
// DIR holds one file per document, named by its AchID (A1.tif); an optional A1.idx holds
// Parm1 and Parm2 on two lines. Commits are written back into DIR. RIGHTS is a list of
// right words joined by '+', e.g. ACHVIEW+ACHUPD. --reply answers every request that begins
// with the text before '=' with the text after it (with the contents of FILE when that
// text is @FILE; an empty reply is no answer at all); --reply-split sends each of the server's
// own replies in two pieces, the first AT bytes and the rest MS milliseconds later;
// --content-chunks sends a retrieved document SIZE bytes at a time, MS milliseconds apart;
// --content-extra sends N zero bytes more than a document holds (N below 0: -N bytes fewer);
// --lock-at-init locks a record as soon as an "INIT - " with TRUE asks for it.
#include "support/ArchiveTestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorvane_archive_server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small archive server for trying the Image Sorvane archive client."));
    parser.addHelpOption();
    const QCommandLineOption retPort(QStringLiteral("ret-port"), QStringLiteral("Retrieval port (default 7001)."),
                                     QStringLiteral("port"), QStringLiteral("7001"));
    const QCommandLineOption achPort(QStringLiteral("ach-port"), QStringLiteral("Archive port (default 7002)."),
                                     QStringLiteral("port"), QStringLiteral("7002"));
    const QCommandLineOption listenOn(QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                      QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption documents(QStringLiteral("documents"), QStringLiteral("Folder of documents named by AchID."),
                                       QStringLiteral("dir"));
    const QCommandLineOption users(QStringLiteral("user"),
                                   QStringLiteral("A user as LOGIN:PASSWORD:RIGHTS (rights joined by '+'); repeatable."),
                                   QStringLiteral("user"));
    const QCommandLineOption details(QStringLiteral("index-details"),
                                     QStringLiteral("Label1,maxlen1,Label2,maxlen2 sent after a login."),
                                     QStringLiteral("text"), QStringLiteral("Parm 1,,Parm 2,"));
    const QCommandLineOption replies(QStringLiteral("reply"),
                                     QStringLiteral("PREFIX=REPLY: requests beginning with PREFIX get REPLY; repeatable."),
                                     QStringLiteral("rule"));
    const QCommandLineOption split(QStringLiteral("reply-split"),
                                   QStringLiteral("AT:MS: each reply leaves as its first AT bytes, the rest MS ms later."),
                                   QStringLiteral("at:ms"));
    const QCommandLineOption chunks(QStringLiteral("content-chunks"),
                                    QStringLiteral("SIZE:MS: a retrieved document leaves SIZE bytes at a time, MS ms apart."),
                                    QStringLiteral("size:ms"));
    const QCommandLineOption extra(QStringLiteral("content-extra"),
                                   QStringLiteral("N: a retrieved document leaves with N zero bytes more (below 0: fewer)."),
                                   QStringLiteral("n"));
    const QCommandLineOption lockAtInit(QStringLiteral("lock-at-init"),
                                        QStringLiteral("Lock a record as soon as an INIT with TRUE asks for it."));
    const QCommandLineOption locked(QStringLiteral("locked"),
                                    QStringLiteral("ACHID:LOGIN: the record starts locked by that login; repeatable."),
                                    QStringLiteral("lock"));
    const QCommandLineOption keepCase(QStringLiteral("keep-case"),
                                      QStringLiteral("Keep the documents' ids in the case of their file names."));
    parser.addOptions({retPort, achPort, listenOn, documents, users, details, replies, split, chunks, extra, lockAtInit, locked,
                       keepCase});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    ArchiveTestServer server;
    QObject::connect(&server, &ArchiveTestServer::logLine, &app, [&out](const QString &line) {
        out << line << Qt::endl;
    });
    server.setIndexDetails(parser.value(details).toLatin1());

    const QStringList userEntries = parser.values(users);
    if (userEntries.isEmpty()) {
        err << "Give at least one --user LOGIN:PASSWORD:RIGHTS." << Qt::endl;
        return 2;
    }
    for (const QString &entry : userEntries) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 3 || parts[0].isEmpty()) {
            err << "Bad --user " << entry << " (want LOGIN:PASSWORD:RIGHTS)" << Qt::endl;
            return 2;
        }
        server.addUser(parts[0].toLatin1(), parts[1].toLatin1(), parts[2].split(QLatin1Char('+'), Qt::SkipEmptyParts));
    }
    for (const QString &rule : parser.values(replies)) {
        const qsizetype equals = rule.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            err << "Bad --reply " << rule << " (want PREFIX=REPLY)" << Qt::endl;
            return 2;
        }
        QByteArray reply = rule.mid(equals + 1).toLatin1();
        if (reply.startsWith('@')) {
            QFile file(QString::fromLocal8Bit(reply.mid(1)));
            if (!file.open(QIODevice::ReadOnly)) {
                err << "Cannot read the reply file " << file.fileName() << Qt::endl;
                return 2;
            }
            reply = file.readAll();
        }
        server.overrideReply(rule.left(equals).toLatin1(), ArchiveTestServer::Reply::text(reply));
    }
    server.setLockAtInit(parser.isSet(lockAtInit));
    // "A:B" as two whole numbers, A above 0 and B 0 or more.
    auto pairOf = [&parser, &err](const QCommandLineOption &option, int &a, int &b) {
        const QStringList parts = parser.value(option).split(QLatin1Char(':'));
        bool aOk = false;
        bool bOk = false;
        a = parts.size() == 2 ? parts[0].toInt(&aOk) : 0;
        b = parts.size() == 2 ? parts[1].toInt(&bOk) : 0;
        if (aOk && bOk && a > 0 && b >= 0)
            return true;
        err << "Bad --" << option.names().front() << " " << parser.value(option) << Qt::endl;
        return false;
    };
    int first = 0;
    int second = 0;
    if (parser.isSet(split)) {
        if (!pairOf(split, first, second))
            return 2;
        server.setReplySplit(first, second);
    }
    ArchiveTestServer::ContentShape shape;
    if (parser.isSet(chunks)) {
        if (!pairOf(chunks, first, second))
            return 2;
        shape.chunkSize = first;
        shape.delayMs = second;
    }
    if (parser.isSet(extra)) {
        bool ok = false;
        shape.extraBytes = parser.value(extra).toInt(&ok);
        if (!ok) {
            err << "Bad --content-extra " << parser.value(extra) << Qt::endl;
            return 2;
        }
    }
    server.setContentShape(shape);
    if (parser.isSet(documents)) {
        const QString folder = parser.value(documents);
        if (!QDir(folder).exists()) {
            err << "No such folder: " << folder << Qt::endl;
            return 2;
        }
        out << server.loadFolder(folder, parser.isSet(keepCase)) << " documents in " << folder << Qt::endl;
    }
    for (const QString &lock : parser.values(locked)) {
        const qsizetype colon = lock.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            err << "Bad --locked " << lock << " (want ACHID:LOGIN)" << Qt::endl;
            return 2;
        }
        server.setLockedBy(lock.left(colon).toLatin1(), lock.mid(colon + 1).toLatin1());
    }

    bool retOk = false;
    bool achOk = false;
    const quint16 ret = quint16(parser.value(retPort).toUInt(&retOk));
    const quint16 ach = quint16(parser.value(achPort).toUInt(&achOk));
    if (!retOk || !achOk || !server.listen(QHostAddress(parser.value(listenOn)), ret, ach)) {
        err << "Cannot listen on " << parser.value(listenOn) << " ports " << parser.value(retPort) << " and "
            << parser.value(achPort) << Qt::endl;
        return 1;
    }
    out << "Listening on " << parser.value(listenOn) << ": retrieval port " << server.retrievalPort()
        << ", archive port " << server.archivePort() << Qt::endl;
    return app.exec();
}
