#pragma once

// Small generated pages the effects tests share.
#include <QImage>
#include <QList>
#include <QPainter>

namespace effectpages {

// 48 x 40 colour page: red rises left to right, green is 128, blue falls; a black square
// at (16, 12)-(31, 27).
inline QImage colourPage()
{
    QImage page(48, 40, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const int v = x * 255 / (page.width() - 1);
            page.setPixel(x, y, qRgb(v, 128, 255 - v));
        }
    QPainter(&page).fillRect(QRect(16, 12, 16, 16), Qt::black);
    return page;
}

// 64 x 48 fax page: white, a black block at (20, 16)-(43, 31) and a one-pixel speck at (5, 40).
inline QImage faxPage()
{
    QImage page(64, 48, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int y = 16; y < 32; ++y)
        for (int x = 20; x < 44; ++x)
            page.setPixel(x, y, 1);
    page.setPixel(5, 40, 1);
    return page;
}

// 48 x 40 grey page of two flat halves, 100 on the left and 160 on the right.
inline QImage twoGreys()
{
    QImage page(48, 40, QImage::Format_Grayscale8);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, x < 24 ? qRgb(100, 100, 100) : qRgb(160, 160, 160));
    return page;
}

// A 4-bit palette page: the colour page reduced to 16 colours.
inline QImage sixteenColours()
{
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table.append(qRgb(i * 17, 128, 255 - i * 17));
    return colourPage().convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

} // namespace effectpages
