#include "platform/codec/Conversions.h"

namespace imaging::convert {

QImage toMono(const QImage &image) { return image.convertToFormat(QImage::Format_Mono); }
QImage toGray8(const QImage &image) { return image.convertToFormat(QImage::Format_Grayscale8); }
QImage toRgb32(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }
QImage scaleToFit(const QImage &image, QSize box) { return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation); }

} // namespace imaging::convert
