#include "platform/codec/GifFrames.h"

#include "platform/codec/FileStamp.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PageRendition.h"

#include <QFile>

#include <gif_lib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace imaging::formats::gif {
namespace {

// Composers kept between pages: how many, and how much screen memory they may hold.
constexpr size_t kKeptComposers = 4;
constexpr qint64 kKeptBytes = 64LL * 1024 * 1024;

std::atomic<quint64> g_framesDecoded{0};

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

// One file's logical screen, with the frames drawn on it so far.
class Composer {
public:
    static Result<std::unique_ptr<Composer>> open(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Status::failure(QStringLiteral("The GIF file \"%1\" cannot be read.").arg(path));
        const std::optional<FileStamp> stamp = stampOf(fd);
        int error = 0;
        GifFile gif(DGifOpenFileHandle(fd, &error));   // closes fd, also when it fails
        if (!gif)
            return gifFailure(path, error);
        if (Status s = header::checkDimensions(gif->SWidth, gif->SHeight); !s)
            return s;
        // The screen, and its copy while a frame that is to be undone is shown.
        if (2 * qint64(gif->SWidth) * gif->SHeight * 4 > kMaxDecodedBytes)
            return Status::failure(QStringLiteral("The GIF file \"%1\" is too large to open (%2 x %3 pixels).")
                                       .arg(path)
                                       .arg(gif->SWidth)
                                       .arg(gif->SHeight));
        std::unique_ptr<Composer> composer(new Composer(path, stamp ? *stamp : FileStamp {}, std::move(gif)));
        if (composer->m_screen.isNull())
            return Status::failure(QStringLiteral("There is not enough memory for the GIF file \"%1\".").arg(path));
        composer->m_screen.fill(Qt::transparent);
        return composer;
    }

    const FileStamp &stamp() const { return m_stamp; }
    int reached() const { return m_reached; }
    qint64 bytesHeld() const { return m_screen.sizeInBytes() + m_before.sizeInBytes(); }
    quint64 lastUse = 0;

    // The screen once frame (at least reached()) has been drawn.
    Result<QImage> composeTo(int frame)
    {
        while (m_reached < frame) {
            if (Status s = drawNextFrame(); !s)
                return s;
            if (m_ended)
                return pageOutOfRange(frame, m_reached);
        }
        return m_screen;
    }

private:
    Composer(const QString &path, const FileStamp &stamp, GifFile gif)
        : m_path(path), m_stamp(stamp), m_gif(std::move(gif)), m_screen(m_gif->SWidth, m_gif->SHeight, QImage::Format_ARGB32)
    {
    }

    // Reads on to the next frame and draws it; at the end of the file sets m_ended.
    Status drawNextFrame()
    {
        GifFileType *gif = m_gif.get();
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &record) == GIF_ERROR)
                return gifFailure(m_path, gif->Error);
            if (record == TERMINATE_RECORD_TYPE) {
                m_ended = true;
                return {};
            }
            if (record == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType *block = nullptr;
                if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                    return gifFailure(m_path, gif->Error);
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                    DGifExtensionToGCB(block[0], block + 1, &m_control);
                while (block) {
                    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                        return gifFailure(m_path, gif->Error);
                }
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE)
                continue;
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return gifFailure(m_path, gif->Error);
            return drawFrame();
        }
    }

    Status drawFrame()
    {
        GifFileType *gif = m_gif.get();
        ++m_reached;
        ++g_framesDecoded;
        // What the frame before asked to be done once it had been shown.
        if (m_disposal == DISPOSE_BACKGROUND) {
            for (int y = m_drawn.top(); y <= m_drawn.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb *>(m_screen.scanLine(y)) + m_drawn.left(), m_drawn.width(), QRgb(0));
        } else if (m_disposal == DISPOSE_PREVIOUS && !m_before.isNull()) {
            m_screen = m_before;
        }

        const GifImageDesc &desc = gif->Image;
        const ColorMapObject *colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours || desc.Width <= 0 || desc.Height <= 0)
            return Status::failure(QStringLiteral("The GIF file \"%1\" cannot be read: frame %2 has no colours or no size.")
                                       .arg(m_path)
                                       .arg(m_reached));
        m_before = m_control.DisposalMode == DISPOSE_PREVIOUS ? m_screen.copy() : QImage();
        m_drawn = QRect(desc.Left, desc.Top, desc.Width, desc.Height).intersected(m_screen.rect());
        std::vector<GifPixelType> line(size_t(desc.Width));
        for (const int row : rowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return gifFailure(m_path, gif->Error);
            const int y = desc.Top + row;
            if (y < 0 || y >= m_screen.height())
                continue;
            QRgb *out = reinterpret_cast<QRgb *>(m_screen.scanLine(y));
            for (int x = 0; x < desc.Width; ++x) {
                const int index = line[size_t(x)];
                const int at = desc.Left + x;
                if (index == m_control.TransparentColor || index >= colours->ColorCount || at < 0 || at >= m_screen.width())
                    continue;
                const GifColorType &c = colours->Colors[index];
                out[at] = qRgb(c.Red, c.Green, c.Blue);
            }
        }
        m_disposal = m_control.DisposalMode;
        m_control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        return {};
    }

    QString m_path;
    FileStamp m_stamp;
    GifFile m_gif;
    QImage m_screen;
    GraphicsControlBlock m_control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};   // for the next frame
    int m_disposal = DISPOSAL_UNSPECIFIED;   // of the frame drawn last
    QRect m_drawn;                           // where the frame drawn last lies on the screen
    QImage m_before;                         // the screen before it, when it is to be put back
    int m_reached = 0;                       // frames drawn
    bool m_ended = false;
};

// The composers kept between pages. One is taken out while a thread composes with it.
class Shelf {
public:
    // The kept composer of the file furthest on without passing frame, or nullptr.
    std::unique_ptr<Composer> take(const FileStamp &stamp, int frame)
    {
        std::lock_guard lock(m_mutex);
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if ((*it)->stamp() == stamp && (*it)->reached() <= frame
                && (best == m_kept.end() || (*it)->reached() > (*best)->reached()))
                best = it;
        }
        if (best == m_kept.end())
            return nullptr;
        std::unique_ptr<Composer> composer = std::move(*best);
        m_kept.erase(best);
        return composer;
    }

    void putBack(std::unique_ptr<Composer> composer)
    {
        if (composer->bytesHeld() > kKeptBytes)
            return;
        std::lock_guard lock(m_mutex);
        composer->lastUse = ++m_clock;
        m_kept.push_back(std::move(composer));
        auto held = [this] {
            qint64 bytes = 0;
            for (const auto &kept : m_kept)
                bytes += kept->bytesHeld();
            return bytes;
        };
        while (m_kept.size() > kKeptComposers || held() > kKeptBytes) {
            auto oldest = std::min_element(m_kept.begin(), m_kept.end(),
                                           [](const auto &a, const auto &b) { return a->lastUse < b->lastUse; });
            m_kept.erase(oldest);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Composer>> m_kept;
    quint64 m_clock = 0;
};

Shelf &shelf()
{
    static Shelf kept;
    return kept;
}

} // namespace

Result<QImage> composedFrame(const QString &path, int frame)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    std::unique_ptr<Composer> composer = stamp ? shelf().take(*stamp, frame) : nullptr;
    if (!composer) {
        Result<std::unique_ptr<Composer>> opened = Composer::open(path);
        if (!opened)
            return opened.status();
        composer = std::move(*opened);
    }
    Result<QImage> screen = composer->composeTo(frame);
    if (screen.ok() && stamp && composer->stamp() == *stamp)
        shelf().putBack(std::move(composer));
    return screen;
}

quint64 framesDecoded()
{
    return g_framesDecoded.load();
}

} // namespace imaging::formats::gif
