#pragma once

#include "platform/base/Raster.h"
#include "platform/scan/ScanError.h"

#include <QByteArray>

#include <sane/sane.h>

#include <array>
#include <optional>

namespace scan {

// Builds one scanned page out of the frames SANE delivers for it: a single grey or RGB
// frame, or the red, green and blue frames of a three-pass scanner in any order. Depth
// 1 grey stays 1 bit (QImage::Format_Mono); 8 and 16 bit grey become Grayscale8; colour
// becomes RGB32 (24 bits). 16-bit samples arrive in the machine's byte order.
class PageAssembler {
public:
    // data holds every byte the frame gave until EOF; a frame of unknown height
    // (lines == -1) is as tall as the whole lines in data. A frame that cannot be decoded
    // gives a device error and leaves the page incomplete.
    ScanError addFrame(const SANE_Parameters &params, const QByteArray &data);

    // A grey or RGB frame, or all three colour bands, has arrived.
    bool complete() const;

    // The page at the device's resolution (dots per inch). Null until complete().
    Raster page(double dpiX, double dpiY) const;

private:
    struct Plane {
        int width = 0;
        int height = 0;
        QByteArray samples;   // width * height bytes, one 8-bit sample each
    };

    std::optional<QImage> m_image;               // from a grey or RGB frame
    std::array<std::optional<Plane>, 3> m_bands;  // red, green, blue of a three-pass scan
};

} // namespace scan
