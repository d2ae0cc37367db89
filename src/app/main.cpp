#include "document/frmImgClnt.h"
#include "platform/codec/ImageCodec.h"

#include <QApplication>
#include <QStringList>
#include <QThread>

int main(int argc, char **argv)
{
    // The picture named on the command line starts decoding at once, while the display
    // connection and the window are made. The arguments are read as the shell gave them:
    // should Qt take some of them as its own, the decode finds no such file and the
    // window reads the picture itself.
    // Qt takes the first thread that asks for its thread data as the main one: this one
    // asks before the decode's thread can.
    QThread::currentThread();
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    frmImgClnt::decodeAheadFor(given.join(QLatin1Char(' ')));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    // No display name: Qt would append it to every window title, and each window already
    // carries the caption it should show.
    imaging::initialise();

    // The program takes one optional path; a path split by the shell is put back together.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    frmImgClnt window;
    window.setCommandLine(commandLine);
    window.show();
    return app.exec();
}
