#include "bench_open.h"

#include "platform/ImageCodec.h"
#include "platform/ImageView.h"
#include "platform/view/ThumbnailRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Thumbnail cells as the strip lays them out: 1460 x 1825 twips with 280 between, at
// 15 twips per pixel.
constexpr int kThumbWidth = 97;
constexpr int kThumbHeight = 122;
constexpr int kGap = 19;
constexpr int kColumns = 2;

// A memory figure of this process from /proc/self/status ("VmHWM:" peak, "VmRSS:" now).
double statusMegabytes(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void printJson(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int fail(const QString &file, const QString &message)
{
    printJson({{QStringLiteral("mode"), QStringLiteral("open")}, {QStringLiteral("file"), file},
               {QStringLiteral("error"), message}});
    return 1;
}

} // namespace

int runOpenBench(const QString &file)
{
    std::unique_ptr<QApplication> ownApp;
    static int argc = 1;
    static char name[] = "sorvane_bench";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        ownApp = std::make_unique<QApplication>(argc, argv);
    }

    QElapsedTimer clock;
    clock.start();
    imaging::LoadRequest first;
    first.page = 1;
    const Result<imaging::DecodedPage> plain = imaging::loadPage(file, first);
    if (!plain)
        return fail(file, plain.error());
    const double decodeMs = clock.nsecsElapsed() / 1e6;

    // --- Open: the main view on page 1, a thumbnail per page, page 1 drawn ---
    clock.restart();
    QWidget window;
    window.resize(1400, 900);
    auto *mainView = new ImageView(&window);
    mainView->setObjectName(QStringLiteral("ixMain"));
    mainView->setGeometry(300, 0, 1000, 800);
    const int pages = mainView->PageCount(file);
    if (pages < 1)
        return fail(file, mainView->LastError());
    mainView->setPageNumber(1);
    mainView->setFileName(file);
    if (mainView->FileType() == 0)
        return fail(file, mainView->LastError());

    auto *strip = new QScrollArea(&window);
    strip->setGeometry(0, 0, 290, 900);
    auto *canvas = new QWidget;
    std::vector<ImageView *> thumbs;
    thumbs.reserve(size_t(pages));
    for (int page = 1; page <= pages; ++page) {
        auto *thumb = new ImageView(canvas);
        thumb->setIndex(page - 1);
        thumb->setObjectName(QStringLiteral("ixTmb(%1)").arg(page - 1));
        thumb->setThumbnailMode(1);
        const int column = (page - 1) % kColumns;
        const int row = (page - 1) / kColumns;
        thumb->setGeometry(kGap + column * (kThumbWidth + kGap), kGap + row * (kThumbHeight + kGap), kThumbWidth, kThumbHeight);
        thumb->setPageNumber(page);
        thumb->setFileName(file);
        thumbs.push_back(thumb);
    }
    const int rows = (pages + kColumns - 1) / kColumns;
    canvas->resize(kGap + kColumns * (kThumbWidth + kGap), kGap + rows * (kThumbHeight + kGap));
    strip->setWidget(canvas);
    window.show();
    mainView->repaint();
    const QImage drawn = mainView->grab().toImage();
    const double openMs = clock.nsecsElapsed() / 1e6;
    const double openPeakMb = statusMegabytes("VmHWM:");
    if (drawn.isNull())
        return fail(file, QStringLiteral("The main view did not draw."));

    // --- The visible thumbnails fill in the background ---
    clock.restart();
    QCoreApplication::processEvents();
    while (ThumbnailRenderer::instance().outstanding() > 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    const double thumbsMs = clock.nsecsElapsed() / 1e6;

    // --- The middle page shown in the main view ---
    const int middle = pages / 2;
    clock.restart();
    mainView->setImageHandle(thumbs[size_t(middle)]->CopyImageHandle());
    mainView->repaint();
    const double pageMs = clock.nsecsElapsed() / 1e6;

    // --- Page 1 fitted into the main view ---
    mainView->setImageHandle(thumbs[0]->CopyImageHandle());
    mainView->ZoomToFactor(1.0);
    mainView->repaint();
    clock.restart();
    mainView->ZoomToFit(2);
    mainView->repaint();
    const double zoomMs = clock.nsecsElapsed() / 1e6;

    int fullPages = 0;
    for (const ImageView *thumb : thumbs)
        fullPages += thumb->isFullImageLoaded() ? 1 : 0;

    printJson({{QStringLiteral("mode"), QStringLiteral("open")},
               {QStringLiteral("file"), file},
               {QStringLiteral("pages"), pages},
               {QStringLiteral("decode_ms"), decodeMs},
               {QStringLiteral("open_ms"), openMs},
               {QStringLiteral("thumbs_ms"), thumbsMs},
               {QStringLiteral("page_ms"), pageMs},
               {QStringLiteral("zoom_ms"), zoomMs},
               {QStringLiteral("full_pages_held"), fullPages},
               {QStringLiteral("open_peak_mb"), openPeakMb},
               {QStringLiteral("rss_mb"), statusMegabytes("VmRSS:")},
               {QStringLiteral("peak_mb"), statusMegabytes("VmHWM:")}});
    return 0;
}
