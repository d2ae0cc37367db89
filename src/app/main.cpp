#include "archive/WorkingFile.h"
#include "document/frmImgClnt.h"
#include "platform/EndSignals.h"
#include "platform/WindowFit.h"
#include "platform/codec/ImageCodec.h"

#include <QApplication>
#include <QSessionManager>
#include <QStringList>

int main(int argc, char **argv)
{
    // Before any thread exists: a write to a closed pipe or socket fails, it does not end
    // the program.
    endsignals::keepRunningOnBrokenPipes();
    // Nothing may run on another thread, nor touch Qt, before the application object is
    // whole: Qt's library paths and plugin loader are not safe while it is being built.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    // No display name: Qt would append it to every window title, and each window already
    // carries the caption it should show.
    imaging::initialise();
    // A retrieved document left on disk by a run that was killed goes now; the lock that
    // run held is offered for release at the next login.
    archive::removeWorkingFileOfEndedRun();
    // Every window opens within the screen it is on, however small or scaled.
    const windowfit::EveryWindowFitsItsScreen fitting;

    // The program takes one optional path; a path split by the shell is put back together.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    // The picture named there starts decoding now, while the window is built and shown.
    frmImgClnt::decodeAheadFor(commandLine);
    frmImgClnt window;
    window.setCommandLine(commandLine);
    // A logout's session manager asks first; a signal ends the program without a question,
    // once a save under way has removed its file and the archive lock is given back.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &frmImgClnt::commitSessionData,
                     Qt::DirectConnection);
    endsignals::install([&window](int signal) { window.endOnSignal(signal); });
    window.show();
    const int code = app.exec();
    if (endsignals::received() != 0) {
        window.releaseArchiveAtEnd();
        endsignals::endAsAsked();
    }
    return code;
}
