#include "platform/codec/GifFrames.h"

#include "platform/codec/FileStamp.h"
#include "platform/codec/GifLzw.h"
#include "platform/codec/GifScreen.h"
#include "platform/codec/HeaderChecks.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PageRendition.h"

#include <QFile>

#include <gif_lib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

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

// giflib's own texts say nothing of the file ("Failed to read from given file"): its
// errors are told in the program's words.
Status gifFailure(const QString &path, int error)
{
    switch (error) {
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return Status::failure(QStringLiteral("There is not enough memory to open the GIF file \"%1\".").arg(path));
    case D_GIF_ERR_NOT_GIF_FILE:
    case D_GIF_ERR_NO_SCRN_DSCR:
        return Status::failure(QStringLiteral("The GIF file \"%1\" is damaged: its header cannot be read.").arg(path));
    default:
        return Status::failure(QStringLiteral("The GIF file \"%1\" is damaged: its picture data cannot be decoded.").arg(path));
    }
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

// The colours of a frame: its own table, the file's, or, where the file has neither, the
// greys other readers show (index i as grey level i).
FrameColours frameColours(const ColorMapObject *table, int transparentIndex)
{
    FrameColours colours;
    for (int index = 0; index < 256; ++index) {
        if (table && index >= table->ColorCount)
            continue;
        const GifColorType c = table ? table->Colors[index] : GifColorType{GifByteType(index), GifByteType(index), GifByteType(index)};
        colours.colour[size_t(index)] = qRgb(c.Red, c.Green, c.Blue);
        colours.drawn[size_t(index)] = index != transparentIndex;
    }
    return colours;
}

// Where a frame lies on the logical screen, as its image descriptor says.
struct FramePlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

// The file as giflib reads it: through this, so that the program knows where giflib stands
// and can read past what giflib refuses.
struct Input {
    QFile file;

    static int read(GifFileType *gif, GifByteType *bytes, int count)
    {
        return int(static_cast<Input *>(gif->UserData)->file.read(reinterpret_cast<char *>(bytes), count));
    }
};

// One file's logical screen, with the frames drawn on it so far.
class Composer {
public:
    static Result<std::unique_ptr<Composer>> open(const QString &path)
    {
        auto input = std::make_unique<Input>();
        input->file.setFileName(path);
        if (!input->file.open(QIODevice::ReadOnly))
            return Status::failure(QStringLiteral("The GIF file \"%1\" cannot be read: %2.").arg(path, input->file.errorString()));
        const std::optional<FileStamp> stamp = stampOf(input->file.handle());
        int error = 0;
        GifFile gif(DGifOpen(input.get(), &Input::read, &error));
        if (!gif)
            return gifFailure(path, error);
        if (Status s = header::checkDimensions(gif->SWidth, gif->SHeight, path); !s)
            return s;
        // The screen, and its copy while a frame that is to be undone is shown (in 32-bit
        // colour at most).
        if (2 * qint64(gif->SWidth) * gif->SHeight * 4 > kMaxDecodedBytes)
            return Status::failure(QStringLiteral("The GIF file \"%1\" is too large to open (%2 x %3 pixels).")
                                       .arg(path)
                                       .arg(gif->SWidth)
                                       .arg(gif->SHeight));
        std::unique_ptr<Composer> composer(new Composer(path, stamp ? *stamp : FileStamp {}, std::move(input), std::move(gif)));
        if (composer->m_screen.isNull())
            return Status::failure(QStringLiteral("There is not enough memory for the GIF file \"%1\".").arg(path));
        return composer;
    }

    const FileStamp &stamp() const { return m_stamp; }
    int reached() const { return m_pages; }
    qint64 bytesHeld() const
    {
        return m_screen.bytesHeld() + m_before.bytesHeld() + qint64(m_indexes.capacity() + m_line.capacity());
    }
    quint64 lastUse = 0;

    // The screen once picture `page` (at least reached()) has been drawn. A picture ends with
    // an image shown for a while (its Graphic Control Extension gives a delay) or with the
    // last image; images shown for no time are drawn with the ones after them.
    Result<QImage> composeTo(int page)
    {
        while (m_pages < page) {
            if (m_ended && m_pages == 0)
                return Status::failure(QStringLiteral("The GIF file \"%1\" holds no picture.").arg(m_path));
            if (m_ended)
                return pageOutOfRange(m_path, page, m_pages);
            if (Status s = drawNextFrame(); !s)
                return s;
            const bool pictureEnds = m_ended ? m_pictureOpen : m_shownFor > 0;
            m_pictureOpen = !m_ended && m_shownFor == 0;
            m_pages += pictureEnds ? 1 : 0;
        }
        QImage picture = m_screen.picture();
        if (picture.isNull())
            return Status::failure(QStringLiteral("There is not enough memory for the GIF file \"%1\".").arg(m_path));
        return picture;
    }

private:
    Composer(const QString &path, const FileStamp &stamp, std::unique_ptr<Input> input, GifFile gif)
        : m_path(path), m_stamp(stamp), m_input(std::move(input)), m_gif(std::move(gif)),
          m_screen(QSize(m_gif->SWidth, m_gif->SHeight))
    {
    }

    Status damaged() const
    {
        return gifFailure(m_path, D_GIF_ERR_IMAGE_DEFECT);
    }

    // Reads on to the next frame and draws it; at the end of the file sets m_ended.
    Status drawNextFrame()
    {
        GifFileType *gif = m_gif.get();
        for (;;) {
            // The data stream ends at its trailer; other readers also end it where the file
            // ends without one, and where bytes that start no block stand in its place.
            const QByteArray next = m_input->file.peek(1);
            if (next.isEmpty() || next[0] == ';' || (next[0] != ',' && next[0] != '!' && m_reached > 0)) {
                m_ended = true;
                return {};
            }
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &record) == GIF_ERROR)
                return gifFailure(m_path, gif->Error);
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
            const int codeSize = lzwCodeSize();
            if (codeSize < 1 || codeSize > LzwRows::kLargestCodeSize)
                return damaged();
            return drawImage(codeSize);
        }
    }

    // The LZW minimum code size of the image whose descriptor comes next (after its
    // colour table), or -1 when the file ends first.
    int lzwCodeSize()
    {
        const QByteArray descriptor = m_input->file.peek(9);
        if (descriptor.size() < 9)
            return -1;
        const quint8 flags = quint8(descriptor[8]);
        const qint64 table = flags & 0x80 ? 3LL * (2 << (flags & 7)) : 0;
        const QByteArray ahead = m_input->file.peek(9 + table + 1);
        return ahead.size() == 9 + table + 1 ? quint8(ahead.back()) : -1;
    }

    // The image whose descriptor comes next, read and decoded here (giflib's decoder stops
    // at a code size of 8, and is slower); giflib reads on from the block after it.
    Status drawImage(int codeSize)
    {
        QFile &file = m_input->file;
        const QByteArray descriptor = file.read(9);
        if (descriptor.size() < 9)
            return damaged();
        const quint8 flags = quint8(descriptor[8]);
        const FramePlace place{header::le16(descriptor, 0), header::le16(descriptor, 2), header::le16(descriptor, 4),
                               header::le16(descriptor, 6), (flags & 0x40) != 0};
        ColorMapObject *table = m_gif->SColorMap;
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> local(nullptr, GifFreeMapObject);
        if (flags & 0x80) {
            const int count = 2 << (flags & 7);
            const QByteArray entries = file.read(3 * count);
            if (entries.size() < 3 * count)
                return damaged();
            local.reset(GifMakeMapObject(count, reinterpret_cast<const GifColorType *>(entries.constData())));
            if (!local)
                return gifFailure(m_path, D_GIF_ERR_NOT_ENOUGH_MEM);
            table = local.get();
        }
        file.read(1);   // the code size, read already
        QByteArray data;
        for (;;) {
            const QByteArray length = file.read(1);
            if (length.isEmpty())
                return damaged();
            if (length[0] == 0)
                break;
            const QByteArray block = file.read(quint8(length[0]));
            if (block.size() < quint8(length[0]))
                return damaged();
            data += block;
        }
        const FrameColours colours = frameColours(table, m_control.TransparentColor);
        // An index beyond 255 is in no colour table: like any index beyond the table, it
        // draws nothing (where every byte names a colour, it stands for the first).
        const int beyond = table && table->ColorCount < 256 ? table->ColorCount
                         : m_control.TransparentColor >= 0 ? m_control.TransparentColor : 0;
        LzwRows rows(data, codeSize);
        return drawFrame(place, colours, rows, static_cast<unsigned char>(beyond));
    }

    Status drawFrame(const FramePlace &place, const FrameColours &colours, LzwRows &rows, unsigned char beyond)
    {
        ++m_reached;
        ++g_framesDecoded;
        if (place.width <= 0 || place.height <= 0)
            return Status::failure(QStringLiteral("The GIF file \"%1\" is damaged: frame %2 has no size.").arg(m_path).arg(m_reached));
        // Only the part of the frame on the screen is kept.
        const QRect frameRect(place.left, place.top, place.width, place.height);
        const QRect shown = frameRect.intersected(QRect(QPoint(0, 0), QSize(m_gif->SWidth, m_gif->SHeight)));
        m_line.resize(size_t(place.width));
        m_indexes.resize(size_t(shown.width()) * size_t(std::max(shown.height(), 0)));
        for (const int row : rowOrder(place.height, place.interlaced)) {
            if (!rows.readLine(m_line.data(), place.width, beyond))
                return damaged();
            const int y = place.top + row;
            if (y >= shown.top() && y <= shown.bottom())
                std::memcpy(m_indexes.data() + size_t(y - shown.top()) * size_t(shown.width()),
                            m_line.data() + (shown.left() - place.left), size_t(shown.width()));
        }
        // What the frame before asked to be done once it had been shown.
        if (m_disposal == DISPOSE_BACKGROUND)
            m_screen.clear(m_drawn);
        else if (m_disposal == DISPOSE_PREVIOUS && !m_before.isNull())
            m_screen = m_before;
        m_before = m_control.DisposalMode == DISPOSE_PREVIOUS ? m_screen : Screen();
        m_screen.draw(shown, m_indexes.data(), colours, rows.written());
        m_drawn = shown;
        m_disposal = m_control.DisposalMode;
        m_shownFor = m_control.DelayTime;
        m_control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        return {};
    }

    QString m_path;
    FileStamp m_stamp;
    std::unique_ptr<Input> m_input;
    GifFile m_gif;
    Screen m_screen;
    GraphicsControlBlock m_control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};   // for the next frame
    int m_disposal = DISPOSAL_UNSPECIFIED;   // of the frame drawn last
    QRect m_drawn;                           // where the frame drawn last lies on the screen
    Screen m_before;                         // the screen before it, when it is to be put back
    std::vector<unsigned char> m_indexes;    // the shown part of the frame being drawn
    std::vector<unsigned char> m_line;
    int m_reached = 0;                       // images drawn
    int m_shownFor = 0;                      // the delay of the image drawn last
    bool m_pictureOpen = false;              // images drawn since the last picture ended
    int m_pages = 0;                         // pictures drawn whole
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
