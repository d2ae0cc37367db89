#pragma once

#include "platform/annotation/Annotation.h"

#include <QPainterPath>
#include <QSizeF>

class QPainter;

// Drawing annotations. The painter is already in image coordinates (the caller sets
// the image-to-device transform), so annotations scale with zoom and burn in 1:1.
//
// How attribute values are read (values outside the listed choices read the way the
// property menus show them):
//   back style   1 transparent (nothing), 2 opaque, anything else translucent (50 % alpha)
//   hatch style  0 horizontal, 1 vertical, 2 diagonal down, 3 diagonal up, 4 cross,
//                5 diagonal cross, anything else none
//   pen style    0 solid, 1 dash, 2 dot, 3 dash-dot, anything else dash-dot-dot
//   pen fill     13 opaque, 9 translucent (50 % alpha), anything else invert (the pen
//                inverts what lies under it; its colour is not used)
//   pen width    image pixels; 0 means no outline on boxes and shapes, and the thinnest
//                line (1 pixel) on lines, polylines and freehand strokes
//   orientation  tenths of a degree, counter-clockwise
//   justification 0 left, 1 right, anything else centred (text annotations)
// Font sizes are points on the page: pixelsPerPoint is the page's resolution / 72.
namespace annotation {

constexpr double kScreenPixelsPerPoint = 96.0 / 72.0;

void paintAnnotation(QPainter &painter, const Annotation &a, double pixelsPerPoint);

// Selection frame and its eight handles around imageBox, drawn in device pixels so they
// keep their size at every zoom; the painter is at its device transform, not the image's.
void paintSelection(QPainter &painter, const QRectF &imageBox, const QTransform &imageToDevice);

// A dashed frame around a box being drawn (a text box or a transparent shape would
// otherwise not show while it is dragged); same transform rules as paintSelection.
void paintRubberBand(QPainter &painter, const QRectF &imageBox, const QTransform &imageToDevice);

// The eight handles of a selection box: corners and edge midpoints, clockwise from the
// top-left (0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left).
QList<QPointF> selectionHandles(const QRectF &box);

// The box a stamp or button of this text needs at this font and border.
QSizeF textBoxSize(const QString &text, const QFont &font, int penWidth, double pixelsPerPoint, int orientation);

// Whether p (image pixels) touches the annotation, within tolerance pixels.
bool hitTest(const Annotation &a, QPointF p, double tolerance);

// The font scaled to image pixels.
QFont pageFont(const QFont &font, double pixelsPerPoint);

} // namespace annotation
