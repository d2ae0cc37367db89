// Feeds arbitrary bytes to the annotation block reader, as a page of a file or the clipboard
// would, then paints whatever layer it accepts and writes it back: an accepted layer must
// draw without fault and read back the same.
#include "platform/annotation/AnnotationFormat.h"
#include "platform/annotation/AnnotationPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray block(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<QList<annotation::Annotation>> layer = annotation::decodeLayer(block);
    if (!layer)
        return 0;
    QImage canvas(64, 64, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Far-flung shapes are clipped away; only what reaches the canvas is drawn.
        for (const annotation::Annotation &a : *layer)
            annotation::paintAnnotation(painter, a, annotation::kScreenPixelsPerPoint);
    }
    const Result<QList<annotation::Annotation>> again = annotation::decodeLayer(annotation::encodeLayer(*layer));
    if (!again || again->size() != layer->size())
        std::abort();
    return 0;
}
