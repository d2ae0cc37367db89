#include "bench_effect.h"

#include "BenchSupport.h"

#include "platform/codec/ImageCodec.h"
#include "platform/view/ImageView.h"
#include "tools/EffectCatalogue.h"
#include "tools/PartPreview.h"
#include "tools/PreviewPair.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

QString escaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

int fail(const QString &word, const QString &message)
{
    std::printf("{\"mode\": \"effect\", \"word\": \"%s\", \"error\": \"%s\"}\n", escaped(word).toUtf8().constData(),
                escaped(message).toUtf8().constData());
    return 1;
}

catalogue::EffectValues startingValues(const catalogue::EffectEntry &entry, const ImageView &view)
{
    catalogue::EffectValues values;
    int *sliderValues[] = {&values.s1, &values.s2, &values.s3};
    for (size_t i = 0; i < entry.sliders.size() && i < 3; ++i)
        *sliderValues[i] = view.EffectDefault(entry.sliders[i].property);
    values.gamma = float(view.GammaValue());
    return values;
}

double msSince(const QElapsedTimer &clock) { return double(clock.nsecsElapsed()) / 1e6; }

} // namespace

int runEffectBench(const QString &wordAndValues, const QString &file, const QString &output)
{
    const std::unique_ptr<QApplication> ownApp = bench::widgetApplication();

    // WORD, or WORD:v1,v2,v3 for other values than the dialog starts from.
    const QString word = wordAndValues.section(QLatin1Char(':'), 0, 0);
    const QStringList given = wordAndValues.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const catalogue::EffectEntry *entry = catalogue::find(word);
    if (!entry)
        return fail(word, QStringLiteral("\"%1\" is not an effect word.").arg(word));
    const Result<imaging::DecodedPage> page = imaging::loadPage(file, imaging::LoadRequest{});
    if (!page)
        return fail(word, page.error());

    ImageView main;
    main.setImageHandle(page->raster);
    catalogue::EffectValues values = startingValues(*entry, main);
    int *sliderValues[] = {&values.s1, &values.s2, &values.s3};
    for (qsizetype i = 0; i < given.size() && i < 3; ++i) {
        if (entry->kind == catalogue::EffectKind::Gamma)
            values.gamma = given[i].toFloat();
        else
            *sliderValues[i] = given[i].toInt();
    }

    // The dialog's first preview: the views opened on the page, then the part they show
    // (the whole page when it is small or the effect needs it all) computed as the dialog
    // computes it, off the user-interface thread.
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<ImageView> before(preview::makePreviewView(QStringLiteral("ixBefore"), nullptr));
    const std::unique_ptr<ImageView> after(preview::makePreviewView(QStringLiteral("ixAfter"), nullptr));
    preview::open(*before, *after, main);
    const double copyMs = msSince(clock);
    clock.restart();
    const auto compute = entry->compute;
    const preview::Computed previewed =
        preview::compute(before->CopyImageHandle().image, preview::wantedPart(*before), entry->reach(values),
                         [compute, values](const QImage &part, QPoint) { return compute(part, values); });
    const double previewMs = msSince(clock);
    if (!previewed.error.isEmpty())
        return fail(word, previewed.error);

    // The preview shown in the after view, as a slider moved once and then again shows it.
    QString previewFailure;
    preview::PartPreview shown(*before, *after, [&previewFailure](const QString &reason) { previewFailure = reason; });
    const auto operation = [compute, values](const QImage &part, QPoint) { return compute(part, values); };
    clock.restart();
    shown.showNow(operation, entry->reach(values));
    const double shownMs = msSince(clock);
    clock.restart();
    shown.showNow(operation, entry->reach(values));
    const double shownAgainMs = msSince(clock);
    if (!previewFailure.isEmpty())
        return fail(word, previewFailure);

    clock.restart();
    main.BeginEditGroup();
    const bool done = entry->run(main, values);
    main.EndEditGroup();
    const double effectMs = msSince(clock);
    if (!done)
        return fail(word, main.LastError());
    if (!output.isEmpty() && !main.CopyImageHandle().image.save(output, "PNG"))
        return fail(word, QStringLiteral("Cannot write \"%1\".").arg(output));

    std::printf("{\"mode\": \"effect\", \"word\": \"%s\", \"width\": %d, \"height\": %d, \"bits\": %d, "
                "\"effect_ms\": %.1f, \"preview_ms\": %.1f, \"preview_shown_ms\": %.1f, \"preview_again_ms\": %.1f, "
                "\"preview_copy_ms\": %.1f, \"preview_part\": \"%dx%d\", "
                "\"result_bits\": %d, \"result_width\": %d, \"result_height\": %d}\n",
                escaped(word).toUtf8().constData(), page->raster.width(), page->raster.height(), page->raster.bitsPerPixel,
                effectMs, previewMs, shownMs, shownAgainMs, copyMs, previewed.part.width(), previewed.part.height(), main.BitsPerPixel(),
                main.ImageWidth(), main.ImageHeight());
    std::fflush(stdout);
    return 0;
}
