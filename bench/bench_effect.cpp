/*
 * Times one effect of the effects dialog on page 1 of an image file, offscreen, and prints the
 * outcome as one hand-built JSON line. The page is loaded into an ImageView. The dialog is opened
 * on that view with optional starting values, and the mode waits until the dialog has no preview
 * pending. Slider effects then ask for a preview once more, after which Apply is timed. A box
 * shown at any step is treated as a failure, because the answerer records its text. The memory
 * figures compare the peak against the resident size taken before loading, in units of the page's
 * own size.
 */
#include "bench_effect.h"

#include "BenchSupport.h"

#include "platform/Dialogs.h"
#include "platform/base/ProcessMemory.h"
#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "tools/EffectCatalogue.h"
#include "tools/frmImgProc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdio>
#include <memory>

namespace {

QString escaped(QString text)
{
    // Backslashes are doubled first, so the backslashes added before quotes are not doubled again:
    // a"b becomes a\"b.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

int fail(const QString &word, const QString &message)
{
    std::printf("{\"mode\": \"effect\", \"word\": \"%s\", \"error\": \"%s\"}\n", escaped(word).toUtf8().constData(),
                escaped(message).toUtf8().constData());
    return 1;
}

double msSince(const QElapsedTimer &clock) { return double(clock.nsecsElapsed()) / 1e6; }

// Turns the event loop until the dialog's preview is shown (at most a minute).
void waitForThePreview(const frmImgProc &dialog)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    // Polls every 5 ms; after a minute the caller goes on and times whatever state it finds.
    while (dialog.previewPending() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int runEffectBench(const QString &wordAndValues, const QString &file, const QString &output)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();
    dialogs::Unattended silent(dialogs::Answer::OK);
    dialogs::setProvider(&silent);

    // WORD, or WORD:v1,v2,v3 for other values than the dialog starts from.
    const QString word = wordAndValues.section(QLatin1Char(':'), 0, 0);
    // "WORD:3,,4" gives ["3", "4"], because empty parts are skipped, which moves later values onto
    // earlier sliders; a bare "WORD" gives an empty list.
    const QStringList given = wordAndValues.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const catalogue::EffectEntry *entry = catalogue::find(word);
    if (!entry)
        return fail(word, QStringLiteral("\"%1\" is not an effect word.").arg(word));
    // Taken before the page is loaded, so page_copies_at_peak counts the page itself as well as
    // what the dialog and Apply held.
    const double baseMb = processMemoryMb("VmRSS:");
    const Result<imaging::DecodedPage> page = imaging::loadPage(file, imaging::LoadRequest{});
    if (!page)
        return fail(word, page.error());
    // A 4000 x 3000 image of 4 bytes a pixel holds 48,000,000 bytes, which gives 45.8 MiB.
    const double pageMb = double(page->raster.image.sizeInBytes()) / (1024.0 * 1024.0);

    ImageView main;
    main.setImageHandle(page->raster);

    // The dialog opened on the page, its values set and its first preview shown, as the
    // user sees it (a direct effect or a gamma is previewed when asked).
    QElapsedTimer clock;
    clock.start();
    frmImgProc dialog(main, word);
    // At most three values are used. For a gamma, each value overwrites the same text box, so the
    // last one given is the one that counts.
    for (qsizetype i = 0; i < given.size() && i < 3; ++i) {
        if (entry->kind == catalogue::EffectKind::Gamma)
            dialog.txtText->setText(given[i]);
        else
            dialog.sldSel[i]->setValue(given[i].toInt());
    }
    if (entry->kind == catalogue::EffectKind::Direct)
        dialog.cmdDirect->click();
    if (entry->kind == catalogue::EffectKind::Gamma)
        dialog.cmdText->click();
    waitForThePreview(dialog);
    const double previewMs = msSince(clock);

    // The preview once more, as a slider moved again asks for it (a slider effect only).
    double againMs = -1;
    // Other kinds keep againMs at -1, which the line prints as is.
    if (entry->kind == catalogue::EffectKind::Sliders) {
        clock.restart();
        dialog.sldSel_Change(0);
        waitForThePreview(dialog);
        againMs = msSince(clock);
    }
    // lastText being non-empty means a box was shown while the preview was made, so the preview
    // counts as failed.
    if (!silent.lastText.isEmpty())
        return fail(word, silent.lastText);

    // Apply.
    const quint64 editsBefore = main.EditCount();
    clock.restart();
    dialog.cmdApply_Click();
    const double effectMs = msSince(clock);
    if (!silent.lastText.isEmpty())
        return fail(word, silent.lastText);
    // Equal cache keys mean the main view now shows the very image data of the preview, rather
    // than a result computed again.
    const bool tookPreview = main.EditCount() != editsBefore
        && main.CopyImageHandle().image.cacheKey() == dialog.ixAfter->CopyImageHandle().image.cacheKey();
    const double peakMb = processMemoryMb("VmHWM:");
    if (!output.isEmpty() && !main.CopyImageHandle().image.save(output, "PNG"))
        return fail(word, QStringLiteral("Cannot write \"%1\".").arg(output));
    dialogs::setProvider(nullptr);

    std::printf("{\"mode\": \"effect\", \"word\": \"%s\", \"width\": %d, \"height\": %d, \"bits\": %d, "
                "\"preview_ms\": %.1f, \"preview_again_ms\": %.1f, \"effect_ms\": %.1f, \"apply_took_preview\": %s, "
                "\"page_mb\": %.1f, \"peak_mb\": %.1f, \"page_copies_at_peak\": %.2f, "
                "\"result_bits\": %d, \"result_width\": %d, \"result_height\": %d}\n",
                escaped(word).toUtf8().constData(), page->raster.width(), page->raster.height(), page->raster.bitsPerPixel,
                previewMs, againMs, effectMs, tookPreview ? "true" : "false", pageMb, peakMb,
                pageMb > 0 ? (peakMb - baseMb) / pageMb : 0.0, main.BitsPerPixel(), main.ImageWidth(), main.ImageHeight());
    std::fflush(stdout);
    return 0;
}
