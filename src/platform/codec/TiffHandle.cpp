#include "platform/codec/TiffHandle.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/MemoryBudget.h"

#include <QFile>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging::tiff {

struct TiffHandle::State {
    QString error;
    QString cutShort;
    int errorCount = 0;
    int fd = -1;            // our own descriptor when opened for writing
    int writeErrno = 0;     // why the first write that failed did
    bool abandoned = false;
    off_t position = 0;
    int shadowBytes = 0;    // bytes at the start of the file that go to shadow instead
    unsigned char shadow[16] = {};
};

namespace {

TIFFExtendProc previousExtender = nullptr;
std::atomic<quint64> g_directoriesSetUp{0};

void registerAnnotationTag(TIFF *tif)
{
    ++g_directoriesSetUp;
    static const TIFFFieldInfo annotationField[] = {
        {kAnnotationTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
         const_cast<char *>("SorvaneAnnotations")},
    };
    TIFFMergeFieldInfo(tif, annotationField, 1);
    if (previousExtender)
        previousExtender(tif);
}

int keepError(TIFF *, void *user, const char *, const char *format, va_list args)
{
    auto *state = static_cast<TiffHandle::State *>(user);
    if (!state)
        return 1;
    ++state->errorCount;
    if (state->error.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        state->error = QString::fromLocal8Bit(text).trimmed();
    }
    return 1;   // handled: the process-wide handler is not called
}

// Warnings are dropped, except the one that says the pixel data ran out early.
int keepCutShortWarning(TIFF *, void *user, const char *, const char *format, va_list args)
{
    auto *state = static_cast<TiffHandle::State *>(user);
    if (!state || !state->cutShort.isEmpty())
        return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    const QString warning = QString::fromLocal8Bit(text).trimmed();
    if (warning.contains(QLatin1String("Premature EOF")) || warning.contains(QLatin1String("Premature end")))
        state->cutShort = warning;
    return 1;
}

// Options shared by every open: our handlers, and a cap on any single allocation libtiff
// makes for a strip, a tile or a tag array.
struct OpenOptions {
    explicit OpenOptions(TiffHandle::State *state) : options(TIFFOpenOptionsAlloc())
    {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(budget::kBytes));
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, state);
        TIFFOpenOptionsSetWarningHandlerExtR(options, keepCutShortWarning, state);
    }
    ~OpenOptions() { TIFFOpenOptionsFree(options); }
    OpenOptions(const OpenOptions &) = delete;
    OpenOptions &operator=(const OpenOptions &) = delete;
    TIFFOpenOptions *options;
};

// Client procedures over a plain descriptor, with the abandon switch on writes and the
// shadowed header of openForAppending.
tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *state = static_cast<TiffHandle::State *>(handle);
    auto *out = static_cast<char *>(buffer);
    tmsize_t done = 0;
    while (done < size && state->position < state->shadowBytes) {
        out[done++] = char(state->shadow[state->position]);
        ++state->position;
    }
    while (done < size) {
        const ssize_t n = ::pread(state->fd, out + done, size_t(size - done), state->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
        state->position += n;
    }
    return done;
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *state = static_cast<TiffHandle::State *>(handle);
    if (state->abandoned)
        return 0;
    const auto *in = static_cast<const char *>(buffer);
    tmsize_t done = 0;
    while (done < size && state->position < state->shadowBytes) {
        state->shadow[state->position] = static_cast<unsigned char>(in[done++]);
        ++state->position;
    }
    while (done < size) {
        const ssize_t n = ::pwrite(state->fd, in + done, size_t(size - done), state->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing and gives no reason can only mean the disk is full.
            if (state->writeErrno == 0)
                state->writeErrno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
        state->position += n;
    }
    return done;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *state = static_cast<TiffHandle::State *>(handle);
    if (offset > toff_t(std::numeric_limits<off_t>::max()))
        return toff_t(-1);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = state->position;
    } else if (whence == SEEK_END) {
        struct stat info;
        if (::fstat(state->fd, &info) != 0)
            return toff_t(-1);
        base = std::max<off_t>(info.st_size, state->shadowBytes);
    }
    const off_t target = base + off_t(offset);
    if (target < 0)
        return toff_t(-1);
    state->position = target;
    return toff_t(target);
}

int closeProc(thandle_t handle)
{
    auto *state = static_cast<TiffHandle::State *>(handle);
    const int result = state->fd >= 0 ? ::close(state->fd) : 0;
    state->fd = -1;
    return result;
}

toff_t sizeProc(thandle_t handle)
{
    auto *state = static_cast<TiffHandle::State *>(handle);
    struct stat info;
    return ::fstat(state->fd, &info) == 0 ? toff_t(std::max<off_t>(info.st_size, state->shadowBytes)) : 0;
}

int noMap(thandle_t, void **, toff_t *)
{
    return 0;
}

void noUnmap(thandle_t, void *, toff_t) {}

} // namespace

void setUpLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Messages tied to a handle reach our per-handle handlers; these catch the rest,
        // which would otherwise go to stderr.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        previousExtender = TIFFSetTagExtender(registerAnnotationTag);
    });
}

quint64 directoriesSetUp()
{
    return g_directoriesSetUp.load();
}

TiffHandle::TiffHandle() : m_state(std::make_unique<State>()) {}

TiffHandle::~TiffHandle()
{
    close();
}

TiffHandle::TiffHandle(TiffHandle &&other) noexcept
    : m_state(std::move(other.m_state)), m_tif(std::exchange(other.m_tif, nullptr))
{
    other.m_state = std::make_unique<State>();
}

TiffHandle &TiffHandle::operator=(TiffHandle &&other) noexcept
{
    if (this != &other) {
        close();
        m_state = std::move(other.m_state);
        m_tif = std::exchange(other.m_tif, nullptr);
        other.m_state = std::make_unique<State>();
    }
    return *this;
}

TiffHandle TiffHandle::openForReading(const QString &path, bool mapped)
{
    setUpLibrary();
    TiffHandle handle;
    OpenOptions options(handle.m_state.get());
    handle.m_tif = TIFFOpenExt(QFile::encodeName(path).constData(), mapped ? "r" : "rm", options.options);
    return handle;
}

TiffHandle TiffHandle::openForWriting(const QString &path, bool append)
{
    setUpLibrary();
    TiffHandle handle;
    State *state = handle.m_state.get();
    const QByteArray name = QFile::encodeName(path);
    state->fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0666);
    if (state->fd < 0) {
        state->error = QString::fromLocal8Bit(std::strerror(errno));
        return handle;
    }
    OpenOptions options(state);
    handle.m_tif = TIFFClientOpenExt(name.constData(), append ? "a" : "w", state, readProc, writeProc,
                                     seekProc, closeProc, sizeProc, noMap, noUnmap, options.options);
    if (!handle.m_tif) {
        ::close(state->fd);
        state->fd = -1;
    }
    return handle;
}

TiffHandle TiffHandle::openForAppending(const QString &path, const char *mode, int headerBytes)
{
    setUpLibrary();
    TiffHandle handle;
    State *state = handle.m_state.get();
    const QByteArray name = QFile::encodeName(path);
    state->fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (state->fd < 0) {
        state->error = QString::fromLocal8Bit(std::strerror(errno));
        return handle;
    }
    state->shadowBytes = std::clamp(headerBytes, 0, int(sizeof state->shadow));
    OpenOptions options(state);
    handle.m_tif = TIFFClientOpenExt(name.constData(), mode, state, readProc, writeProc, seekProc, closeProc,
                                     sizeProc, noMap, noUnmap, options.options);
    if (!handle.m_tif) {
        ::close(state->fd);
        state->fd = -1;
    }
    return handle;
}

quint64 TiffHandle::newDirectory(bool littleEndian, int offsetBytes) const
{
    // The header's link to the first page, as libtiff wrote it into the shadow.
    const int at = offsetBytes == 8 ? 8 : 4;
    if (!m_state || m_state->shadowBytes < at + offsetBytes)
        return 0;
    quint64 value = 0;
    for (int i = 0; i < offsetBytes; ++i)
        value |= quint64(m_state->shadow[at + (littleEndian ? i : offsetBytes - 1 - i)]) << (8 * i);
    return value;
}

int TiffHandle::descriptor() const
{
    return m_state ? m_state->fd : -1;
}

QString TiffHandle::error() const
{
    return m_state ? m_state->error : QString();
}

int TiffHandle::writeErrno() const
{
    return m_state ? m_state->writeErrno : 0;
}

QString TiffHandle::dataCutShort() const
{
    return m_state ? m_state->cutShort : QString();
}

void TiffHandle::clearError()
{
    if (m_state) {
        m_state->error.clear();
        m_state->cutShort.clear();
    }
}

void TiffHandle::abandon()
{
    if (m_state)
        m_state->abandoned = true;
}

bool TiffHandle::close()
{
    if (!m_tif)
        return true;
    const int errorsBefore = m_state->errorCount;
    TIFFClose(std::exchange(m_tif, nullptr));
    return m_state->errorCount == errorsBefore;
}

} // namespace imaging::tiff
