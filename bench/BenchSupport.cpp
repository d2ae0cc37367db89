#include "BenchSupport.h"

#include "document/ThumbnailStrip.h"
#include "document/frmImgClnt.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>

namespace bench {

std::unique_ptr<QApplication> widgetApplication()
{
    static int argc = 1;
    static char name[] = "sorvane_bench";
    static char *argv[] = {name, nullptr};
    if (QApplication::instance())
        return {};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

void waitForThumbnails()
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while (ThumbnailRenderer::instance().outstanding() > 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}

void waitForTheStrip(const frmImgClnt &window)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while ((ThumbnailRenderer::instance().outstanding() > 0 || window.thumbnailStrip()->model().outstanding() > 0
            || window.thumbnailStrip()->isMoving())
           && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}

void printJson(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int printFailure(const QString &why)
{
    printJson({{QStringLiteral("error"), why}});
    return 1;
}

} // namespace bench
