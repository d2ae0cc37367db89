// Times the codec layer on a real file, through the same public functions the program uses.
//
//   sorvane_bench FILE                 page count, every page's annotation block, first,
//                                      last and every page decoded, every page as a
//                                      thumbnail, peak memory
//   sorvane_bench --save-tiff N FILE [OUT]
//                                      FILE's first page written N times into one TIFF kept
//                                      open, which then replaces a temporary file (or OUT), as
//                                      a multi-page save does; then counted back
//   sorvane_bench --open FILE          FILE opened as the main window opens a document: a
//                                      main view on page 1 and the thumbnail strip over its pages
//                                      (see bench_open.h)
//   sorvane_bench --page-through FILE [STEPS]
//                                      FILE opened in the main window, then Next Page pressed
//                                      STEPS times (500), beside evince on an X display
//                                      (see bench_paging.h)
//   sorvane_bench --album FILE         the album FILE opened in the album manager, checked,
//                                      its first page of thumbnails shown and the album sorted
//                                      (see bench_album.h)
//   sorvane_bench --slide-show FILE [SECONDS]
//                                      the album FILE played as an automatic slide show of
//                                      one second a picture, for SECONDS (10) or until it ends
//                                      (see bench_slideshow.h)
//   sorvane_bench --album-reopen FILE COPY
//                                      the albums FILE, COPY, FILE and COPY opened one after
//                                      another in the album manager (see bench_album.h)
//   sorvane_bench --browse DIR         the directory browser's first page of thumbnails of
//                                      DIR, then all of them, until drawn (see bench_browse.h)
//   sorvane_bench --album-add N        the album search over N files, then Add All and Add
//                                      into an album of N records (see bench_album_edit.h)
//   sorvane_bench --album-delete N     Delete of half the records of an album of N, the
//                                      missing ones, together and scattered (see bench_album_edit.h)
//   sorvane_bench --keyword N          the keyword search finding N album lines among 2N
//                                      (see bench_keyword.h)
//   sorvane_bench --save-edited FILE   FILE saved into a temporary TIFF the way the window saves a
//                                      document after one edit: page 1 decoded, flipped and
//                                      coded again, every other page copied as coded
//   sorvane_bench --libtiff FILE       libtiff alone on FILE, for scale: sequential decode
//                                      of every page, coded copy of every page
//                                      (see bench_reference.h)
//   sorvane_bench --effect WORD FILE [OUT.png]
//                                      the effects dialog's word WORD applied to page 1 at
//                                      full size and as its preview, the full-size result
//                                      written to OUT.png (see bench_effect.h)
//   sorvane_bench --print FILE OUT.pdf every page of FILE printed to the PDF file OUT.pdf
//                                      through File, Print (see bench_print.h)
//   sorvane_bench --pauses FILE        the window's long work on FILE's page 1 (turn, blur,
//                                      burn in, save, print): its time and the window's
//                                      longest pause meanwhile (see bench_pauses.h)
//   sorvane_bench --make-gif N OUT [WxH]
//                                      writes an animated GIF of N frames of 640 x 480 (or W x H)
//                                      to OUT, to measure with sorvane_bench OUT (see bench_gif.h)
//
// Each run prints one JSON line; times are in milliseconds, memory in MiB (VmHWM).

#include "BenchSupport.h"
#include "bench_album.h"
#include "bench_album_edit.h"
#include "bench_browse.h"
#include "bench_effect.h"
#include "bench_gif.h"
#include "bench_keyword.h"
#include "bench_open.h"
#include "bench_paging.h"
#include "bench_pauses.h"
#include "bench_print.h"
#include "bench_reference.h"
#include "bench_slideshow.h"
#include "document/CutShortWarning.h"
#include "platform/EndSignals.h"
#include "platform/base/ProcessMemory.h"
#include "platform/codec/GifFrames.h"
#include "platform/codec/AtomicWrite.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PagesWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr QSize kThumbnailBox(200, 200);

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

struct JsonLine {
    std::vector<std::pair<std::string, std::string>> fields;
    void add(const std::string &key, double value) { fields.emplace_back(key, number(value)); }
    void add(const std::string &key, int value) { fields.emplace_back(key, std::to_string(value)); }
    void addText(const std::string &key, const QString &value)
    {
        QString escaped = value;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""))
            .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        fields.emplace_back(key, '"' + escaped.toStdString() + '"');
    }
    void print() const
    {
        std::string out = "{";
        for (size_t i = 0; i < fields.size(); ++i)
            out += (i ? ", \"" : "\"") + fields[i].first + "\": " + fields[i].second;
        std::printf("%s}\n", out.c_str());
        std::fflush(stdout);
    }
};

int fail(const QString &message)
{
    JsonLine line;
    line.addText("error", message);
    line.print();
    return 1;
}

int readBench(const QString &path)
{
    JsonLine line;
    const int type = imaging::detectFileType(path);
    line.add("type", type);
    Result<int> pages = 0;
    line.add("count_ms", timeMs([&] { pages = imaging::pageCount(path); }));
    if (!pages)
        return fail(pages.error());
    line.add("pages", *pages);
    line.add("annotations_ms", timeMs([&] { (void)imaging::readAnnotationBlocks(path); }));

    QString error;
    auto decode = [&](int page, QSize box = {}) {
        imaging::LoadRequest request;
        request.page = page;
        request.reduceTo = box;
        Result<imaging::DecodedPage> decoded = imaging::loadPage(path, request);
        if (!decoded && error.isEmpty())
            error = decoded.error();
    };
    line.add("first_ms", timeMs([&] { decode(1); }));
    line.add("last_ms", timeMs([&] { decode(*pages); }));
    line.add("all_ms", timeMs([&] { for (int p = 1; p <= *pages; ++p) decode(p); }));
    const double decodePeakMb = bench::stagePeakMb();
    line.add("thumbs_ms", timeMs([&] { for (int p = 1; p <= *pages; ++p) decode(p, kThumbnailBox); }));
    const double thumbsPeakMb = bench::stagePeakMb();
    if (type == 3)
        line.add("gif_frames_decoded", int(imaging::formats::gif::framesDecoded()));
    if (!error.isEmpty())
        return fail(error);
    line.add("decode_peak_mb", decodePeakMb);
    line.add("thumbs_peak_mb", thumbsPeakMb);
    line.add("peak_mb", std::max(decodePeakMb, thumbsPeakMb));
    if (const QString missing = cutShortWarning(path); !missing.isEmpty())
        line.addText("warning", missing);
    line.print();
    return 0;
}

// The TIFF compression index a page of this file type is written back with.
int compressionFor(int type, const Raster &page)
{
    switch (type) {
    case 4: return 0;
    case 13: return 1;
    case 14: return 2;
    case 15: return 3;
    case 16: return 4;
    case 17: return 5;
    case 18: return 6;
    case 19: return 7;
    case 26: return 8;
    default: return page.bitsPerPixel == 1 ? 3 : 7;
    }
}

// The one file every page goes into, made and kept open, as the window's save keeps it.
Result<std::unique_ptr<imaging::PagesWriter>> openPagesWriter(imaging::FileReplacement &out,
                                                              const imaging::SaveOptions &options)
{
    if (const Status made = out.open(); !made)
        return made;
    return imaging::PagesWriter::open(out, options);
}

int saveBench(int count, const QString &path, const QString &keepAs)
{
    if (count < 1)
        return fail(QStringLiteral("The page count must be at least 1."));
    Result<imaging::DecodedPage> source = imaging::loadPage(path, imaging::LoadRequest {});
    if (!source)
        return fail(source.error());
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("No temporary folder."));
    const QString target = keepAs.isEmpty() ? folder.filePath(QStringLiteral("TEMPSAVE")) : keepAs;
    // The pages make a new file: what was there before goes first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return fail(QStringLiteral("Cannot remove \"%1\" to write the pages there.").arg(target));

    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = compressionFor(source->fileType, source->raster);
    const QByteArray annotations(64, 'a');

    JsonLine line;
    line.add("compression", options.tiffCompression);
    QString error;
    const int tenth = std::max(1, count / 10);
    double firstTenth = 0, lastTenth = 0;
    // The pages go into one file kept open, which then replaces the target.
    const double total = timeMs([&] {
        imaging::FileReplacement out(target);
        const Result<std::unique_ptr<imaging::PagesWriter>> writer = openPagesWriter(out, options);
        Status written = writer.status();
        for (int page = 1; page <= count && written; ++page) {
            const double ms = timeMs([&] { written = (*writer)->add(source->raster, annotations); });
            if (page <= tenth)
                firstTenth += ms;
            if (page > count - tenth)
                lastTenth += ms;
        }
        if (written)
            written = (*writer)->finish();
        if (written)
            written = out.commit();
        error = written.error();
    });
    if (!error.isEmpty())
        return fail(error);
    line.add("save_ms", total);
    line.add("first_tenth_ms", firstTenth);
    line.add("last_tenth_ms", lastTenth);
    const Result<int> pages = imaging::pageCount(target);
    if (!pages)
        return fail(pages.error());
    line.add("pages", *pages);
    line.add("file_kb", double(QFile(target).size()) / 1024.0);
    line.add("peak_mb", processMemoryMb("VmHWM:"));
    line.print();
    return 0;
}

int saveEditedBench(const QString &path)
{
    const Result<int> pages = imaging::pageCount(path);
    if (!pages)
        return fail(pages.error());
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("No temporary folder."));
    const QString target = folder.filePath(QStringLiteral("TEMPSAVE"));
    imaging::SaveOptions options;
    options.fileType = 4;
    options.tiffCompression = compressionFor(imaging::detectFileType(path), Raster {});
    QString error;
    int copied = 0;
    // As the window saves: one file kept open for every page, then put in the target's place.
    const double total = timeMs([&] {
        imaging::FileReplacement out(target);
        const Result<std::unique_ptr<imaging::PagesWriter>> writer = openPagesWriter(out, options);
        Status written = writer.status();
        for (int page = 1; page <= *pages && written; ++page) {
            if (page > 1) {
                const Result<bool> copy = (*writer)->copy(path, page, {});
                if (!copy) {
                    written = copy.status();
                    break;
                }
                if (*copy) {
                    ++copied;
                    continue;
                }
            }
            Result<imaging::DecodedPage> decoded = imaging::loadPage(path, imaging::LoadRequest {page, {}});
            if (!decoded) {
                written = decoded.status();
                break;
            }
            if (page == 1)
                decoded->raster.image = decoded->raster.image.mirrored(true, false);
            written = (*writer)->add(decoded->raster, {});
        }
        if (written)
            written = (*writer)->finish();
        if (written)
            written = out.commit();
        error = written.error();
    });
    if (!error.isEmpty())
        return fail(error);
    JsonLine line;
    line.add("save_ms", total);
    line.add("pages", *imaging::pageCount(target));
    line.add("copied", copied);
    line.add("peak_mb", processMemoryMb("VmHWM:"));
    line.print();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program: a closed pipe or socket fails a write, it does not end the run.
    endsignals::keepRunningOnBrokenPipes();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The open benchmark drives widgets, so it makes its own QApplication.
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return runOpenBench(QString::fromLocal8Bit(argv[2]));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--page-through") == 0)
        return runPagingBench(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : 500);
    if (argc == 4 && std::strcmp(argv[1], "--album-reopen") == 0)
        return runAlbumReopenBench(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--album") == 0)
        return runAlbumBench(QString::fromLocal8Bit(argv[2]));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--slide-show") == 0)
        return runSlideShowBench(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : 10);
    if (argc == 3 && std::strcmp(argv[1], "--browse") == 0)
        return runBrowseBench(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--album-add") == 0)
        return runAlbumAddBench(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--album-delete") == 0)
        return runAlbumDeleteBench(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--keyword") == 0)
        return runKeywordBench(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--libtiff") == 0)
        return runReferenceBench(QString::fromLocal8Bit(argv[2]));
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--effect") == 0)
        return runEffectBench(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    if (argc == 4 && std::strcmp(argv[1], "--print") == 0)
        return runPrintBench(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--pauses") == 0)
        return runPausesBench(QString::fromLocal8Bit(argv[2]));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1)
        return readBench(args[0]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == QLatin1String("--save-tiff")) {
        bool ok = false;
        const int count = args[1].toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a page count.").arg(args[1]));
        return saveBench(count, args[2], args.value(3));
    }
    if (args.size() == 2 && args[0] == QLatin1String("--save-edited"))
        return saveEditedBench(args[1]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == QLatin1String("--make-gif")) {
        const QStringList size = args.value(3, QStringLiteral("640x480")).split(QLatin1Char('x'));
        return runMakeGif(args[1].toInt(), args[2], QSize(size.value(0).toInt(), size.value(1).toInt()));
    }
    std::fprintf(stderr, "usage: sorvane_bench FILE\n       sorvane_bench --save-tiff N FILE [OUT]\n"
                         "       sorvane_bench --open FILE\n       sorvane_bench --page-through FILE [STEPS]\n"
                         "       sorvane_bench --album FILE\n"
                         "       sorvane_bench --browse DIR\n       sorvane_bench --album-add N\n"
                         "       sorvane_bench --album-delete N\n       sorvane_bench --keyword N\n"
                         "       sorvane_bench --save-edited FILE\n"
                         "       sorvane_bench --libtiff FILE\n       sorvane_bench --effect WORD FILE [OUT.png]\n"
                         "       sorvane_bench --print FILE OUT.pdf\n       sorvane_bench --pauses FILE\n"
                         "       sorvane_bench --make-gif N OUT [WxH]\n");
    return 2;
}
