#include "platform/codec/GifFrames.h"

#include "platform/codec/HeaderChecks.h"
#include "platform/codec/ImageCodec.h"

#include <QFile>

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace imaging::formats::gif {
namespace {

struct GifCloser {
    void operator()(GifFileType *file) const
    {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

Status gifFailure(const QString &path, int error)
{
    const char *text = GifErrorString(error);
    return Status::failure(QStringLiteral("The GIF file \"%1\" cannot be read: %2.")
                               .arg(path, text ? QString::fromLatin1(text) : QStringLiteral("its data is damaged")));
}

// The rows of an interlaced frame arrive in four passes.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

Result<QImage> composedFrame(const QString &path, int frame)
{
    int error = 0;
    GifFile gif(DGifOpenFileName(QFile::encodeName(path).constData(), &error));
    if (!gif)
        return gifFailure(path, error);
    if (Status s = header::checkDimensions(gif->SWidth, gif->SHeight); !s)
        return s;
    // The screen, and its copy while a frame that is to be undone is shown.
    if (2 * qint64(gif->SWidth) * gif->SHeight * 4 > kMaxDecodedBytes)
        return Result<QImage>::failure(QStringLiteral("The GIF file \"%1\" is too large to open (%2 x %3 pixels).")
                                           .arg(path)
                                           .arg(gif->SWidth)
                                           .arg(gif->SHeight));
    QImage screen(gif->SWidth, gif->SHeight, QImage::Format_ARGB32);
    if (screen.isNull())
        return Result<QImage>::failure(QStringLiteral("There is not enough memory for the GIF file \"%1\".").arg(path));
    screen.fill(Qt::transparent);

    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int disposal = DISPOSAL_UNSPECIFIED;   // of the frame drawn last
    QRect drawn;                           // where the frame drawn last lies on the screen
    QImage before;                         // the screen before it, when it is to be put back
    int reached = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return gifFailure(path, gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return gifFailure(path, gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &control);
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return gifFailure(path, gif->Error);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return gifFailure(path, gif->Error);
        ++reached;

        // What the frame before asked to be done once it had been shown.
        if (disposal == DISPOSE_BACKGROUND) {
            for (int y = drawn.top(); y <= drawn.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb *>(screen.scanLine(y)) + drawn.left(), drawn.width(), QRgb(0));
        } else if (disposal == DISPOSE_PREVIOUS && !before.isNull()) {
            screen = before;
        }

        const GifImageDesc &desc = gif->Image;
        const ColorMapObject *colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours || desc.Width <= 0 || desc.Height <= 0)
            return Result<QImage>::failure(QStringLiteral("The GIF file \"%1\" cannot be read: frame %2 has no colours or no size.")
                                               .arg(path)
                                               .arg(reached));
        before = control.DisposalMode == DISPOSE_PREVIOUS ? screen.copy() : QImage();
        drawn = QRect(desc.Left, desc.Top, desc.Width, desc.Height).intersected(screen.rect());
        std::vector<GifPixelType> line(size_t(desc.Width));
        for (const int row : rowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                return gifFailure(path, gif->Error);
            const int y = desc.Top + row;
            if (y < 0 || y >= screen.height())
                continue;
            QRgb *out = reinterpret_cast<QRgb *>(screen.scanLine(y));
            for (int x = 0; x < desc.Width; ++x) {
                const int index = line[size_t(x)];
                const int at = desc.Left + x;
                if (index == control.TransparentColor || index >= colours->ColorCount || at < 0 || at >= screen.width())
                    continue;
                const GifColorType &c = colours->Colors[index];
                out[at] = qRgb(c.Red, c.Green, c.Blue);
            }
        }
        if (reached == frame)
            return screen;
        disposal = control.DisposalMode;
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    return Result<QImage>::failure(QStringLiteral("Page %1 does not exist in \"%2\".").arg(frame).arg(path));
}

} // namespace imaging::formats::gif
