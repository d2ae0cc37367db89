/*
 * Writes a synthetic animated GIF for tests, using giflib. Every frame covers the whole screen and
 * uses one global 256-colour palette. Frames cycle through three disposal methods and, on odd
 * frames, make index 255 transparent. Each frame draws a banded background, a grid of holes and a
 * block of noise that moves with the frame number, so that decoders must handle disposal,
 * transparency and changing content. The noise comes from a fixed seed, so equal arguments give
 * the same image data.
 */
#include "bench_gif.h"

#include <QFile>

#include <gif_lib.h>

#include <cstdio>
#include <vector>

namespace {

// A colour cube of 6 x 7 x 6 and four greys.
ColorMapObject *makePalette()
{
    // The cube fills indexes 0 to 251 in the order r * 42 + g * 6 + b.
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    int i = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                map->Colors[i++] = GifColorType{GifByteType(r * 51), GifByteType(g * 42), GifByteType(b * 51)};
    while (i < 256) {
        // The remaining indexes 252 to 255 get greys of 30, 90, 150 and 210.
        const GifByteType grey = GifByteType((i - 252) * 60 + 30);
        map->Colors[i++] = GifColorType{grey, grey, grey};
    }
    return map;
}

} // namespace

int runMakeGif(int frames, const QString &out, QSize size)
{
    const int width = size.width();
    const int height = size.height();
    // GIF sizes are 16-bit; the lower limit of 8 keeps width - width / 4 above zero, so the modulo
    // below never divides by zero.
    if (frames < 1 || width < 8 || height < 8 || width > 65535 || height > 65535) {
        std::printf("{\"error\": \"The frame count must be at least 1 and the screen at least 8 x 8.\"}\n");
        return 1;
    }
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(out).constData(), false, &error);
    if (!gif) {
        std::printf("{\"error\": \"%s\"}\n", GifErrorString(error));
        return 1;
    }
    // Marks the file as GIF89, which the graphics control extensions need.
    EGifSetGifVersion(gif, true);
    ColorMapObject *palette = makePalette();
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, palette) != GIF_ERROR;
    std::vector<GifPixelType> line(size_t(width), 0);
    quint32 noise = 12345;
    for (int frame = 0; frame < frames && ok; ++frame) {
        static constexpr int kDisposals[] = {DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS};
        // Disposal cycles with frame % 3; the delay is 4 hundredths of a second; odd frames make
        // index 255 transparent.
        GraphicsControlBlock control{kDisposals[frame % 3], false, 4, frame % 2 ? 255 : NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR
            && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
        const int blockWidth = width / 4, blockHeight = height / 4;
        // The block moves 7 pixels right per frame, wrapping around. With width 100 the block is
        // 25 wide, and at frame 20 it starts at 140 % 75 = 65.
        const int blockX = (frame * 7) % (width - blockWidth);
        const int blockY = (frame * 5) % (height - blockHeight);
        for (int y = 0; y < height && ok; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inBlock = x >= blockX && x < blockX + blockWidth && y >= blockY && y < blockY + blockHeight;
                // One linear congruential step per pixel, so the sequence depends only on the seed
                // and the order of the pixels.
                noise = noise * 1103515245u + 12345u;
                // Index 255 shows through to what lies below where the frame has a
                // transparent colour.
                const bool hole = (x / 8 + y / 8 + frame) % 5 == 0;
                // The background's largest index is 5 * 42 + 6 * 6 + 5 = 251, and the noise is
                // taken modulo 252, so only holes use index 255.
                line[size_t(x)] = inBlock ? GifPixelType((noise >> 16) % 252)
                    : hole                ? GifPixelType(255)
                                          : GifPixelType(((x + frame) / 16 % 6) * 42 + (y / 16 % 7) * 6 + (x + y) / 64 % 6);
            }
            ok = EGifPutLine(gif, line.data(), width) != GIF_ERROR;
        }
    }
    int closeError = 0;
    // The close comes first in this expression so that it runs even after an earlier failure; ok
    // && ... would skip it.
    ok = EGifCloseFile(gif, &closeError) != GIF_ERROR && ok;
    GifFreeMapObject(palette);
    if (!ok) {
        std::printf("{\"error\": \"The GIF file could not be written.\"}\n");
        return 1;
    }
    std::printf("{\"frames\": %d, \"file_kb\": %.1f}\n", frames, double(QFile(out).size()) / 1024.0);
    return 0;
}
