#include "platform/codec/TiffHandle.h"

#include "platform/codec/AtomicWrite.h"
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
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging::tiff {

struct TiffHandle::State {
    QString error;
    QString cutShort;
    int errorCount = 0;
    int fd = -1;            // the descriptor written through
    bool ownsFd = true;     // closed with the handle (not so for one the caller gave)
    int writeErrno = 0;     // why the first write that failed did
    bool abandoned = false;
    off_t position = 0;
    int shadowBytes = 0;    // bytes at the start of the file that go to shadow instead
    unsigned char shadow[16] = {};
    // A file opened for reading only is read ahead: libtiff reads a page's directory, its
    // values and its strips in many small reads, which mostly lie one after another.
    std::vector<char> ahead;
    off_t aheadAt = 0;
    size_t aheadBytes = 0;
};

namespace {

TIFFExtendProc previousExtender = nullptr;
std::atomic<quint64> g_directoriesSetUp{0};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size);

// libtiff sets up every directory it reads or writes afresh, forgetting any tag merged into
// the one before, and a merge sorts the whole table of known tags. So the annotation tag is
// merged only into a directory being written that carries it (knowAnnotationTag); a page
// read meets it as a tag libtiff does not know, which it keeps just the same (a count and
// the bytes, as the merged tag would have them). Another library's tags (ImageMagick's TIFF
// coder merges its own into every directory) are merged into its own files only, which
// read through other procedures than ours.
thread_local bool g_extending = false;

void countDirectory(TIFF *tif)
{
    // ImageMagick's extender calls the one it found, which may be this one.
    if (g_extending)
        return;
    ++g_directoriesSetUp;
    if (!previousExtender || TIFFGetReadProc(tif) == readProc)
        return;
    g_extending = true;
    previousExtender(tif);
    g_extending = false;
}

int keepError(TIFF *tif, void *user, const char *, const char *format, va_list args)
{
    auto *state = static_cast<TiffHandle::State *>(user);
    if (!state)
        return 1;
    ++state->errorCount;
    if (state->error.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        state->error = QString::fromLocal8Bit(text).trimmed();
        // Many of libtiff's messages start with the file's name, which ours give already.
        const QString name = tif && TIFFFileName(tif) ? QString::fromLocal8Bit(TIFFFileName(tif)) + QStringLiteral(": ") : QString();
        if (!name.isEmpty() && state->error.startsWith(name))
            state->error.remove(0, name.size());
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

// The read-ahead of a file opened for reading, and the size of read it serves: a larger one
// goes straight to the file.
constexpr size_t kReadAhead = 64 * 1024;
constexpr tmsize_t kLargeRead = 16 * 1024;

// Serves a small read from the read-ahead, filling it from the file first where needed;
// false when the read is not one for it.
bool readAhead(TiffHandle::State *state, char *out, tmsize_t size, tmsize_t &done)
{
    if (state->ahead.empty() || size > kLargeRead || state->position < 0)
        return false;
    const auto inAhead = [&] {
        return state->position >= state->aheadAt && state->position + size <= state->aheadAt + off_t(state->aheadBytes);
    };
    if (!inAhead()) {
        ssize_t n;
        do {
            n = ::pread(state->fd, state->ahead.data(), state->ahead.size(), state->position);
        } while (n < 0 && errno == EINTR);
        state->aheadAt = state->position;
        state->aheadBytes = n > 0 ? size_t(n) : 0;
    }
    const tmsize_t available = std::min<tmsize_t>(size, tmsize_t(state->aheadAt + off_t(state->aheadBytes) - state->position));
    if (available <= 0)
        return true;   // the end of the file
    std::memcpy(out, state->ahead.data() + (state->position - state->aheadAt), size_t(available));
    done = available;
    state->position += available;
    return true;
}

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
    if (done == 0 && readAhead(state, out, size, done))
        return done;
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
    // A write given up, or stopped because the program is ending, writes nothing more.
    if (state->abandoned || replacementsStopped()) {
        state->abandoned = true;
        if (state->writeErrno == 0)
            state->writeErrno = ECANCELED;
        return 0;
    }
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
    const int result = state->fd >= 0 && state->ownsFd ? ::close(state->fd) : 0;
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

int mapProc(thandle_t handle, void **base, toff_t *size)
{
    auto *state = static_cast<TiffHandle::State *>(handle);
    struct stat info;
    if (::fstat(state->fd, &info) != 0 || info.st_size <= 0)
        return 0;
    void *mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, state->fd, 0);
    if (mapped == MAP_FAILED)
        return 0;
    *base = mapped;
    *size = toff_t(info.st_size);
    return 1;
}

void unmapProc(thandle_t, void *base, toff_t size)
{
    ::munmap(base, size_t(size));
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
        previousExtender = TIFFSetTagExtender(countDirectory);
    });
}

void putTagExtenderFirst()
{
    setUpLibrary();
    const TIFFExtendProc current = TIFFSetTagExtender(countDirectory);
    if (current != countDirectory)
        previousExtender = current;
}

void knowAnnotationTag(TIFF *tif)
{
    static const TIFFFieldInfo annotationField[] = {
        {kAnnotationTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
         const_cast<char *>("SorvaneAnnotations")},
    };
    if (!TIFFFindField(tif, kAnnotationTag, TIFF_ANY))
        TIFFMergeFieldInfo(tif, annotationField, 1);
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
    State *state = handle.m_state.get();
    const QByteArray name = QFile::encodeName(path);
    state->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (state->fd < 0) {
        state->error = QString::fromLocal8Bit(std::strerror(errno));
        return handle;
    }
    if (!mapped)
        state->ahead.resize(kReadAhead);
    OpenOptions options(state);
    handle.m_tif = TIFFClientOpenExt(name.constData(), mapped ? "r" : "rm", state, readProc, writeProc, seekProc,
                                     closeProc, sizeProc, mapProc, unmapProc, options.options);
    if (!handle.m_tif) {
        ::close(state->fd);
        state->fd = -1;
        return handle;
    }
    TIFFSetFileno(handle.m_tif, state->fd);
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

TiffHandle TiffHandle::writeInto(int fd, const QString &name)
{
    setUpLibrary();
    TiffHandle handle;
    State *state = handle.m_state.get();
    state->fd = fd;
    state->ownsFd = false;
    OpenOptions options(state);
    handle.m_tif = TIFFClientOpenExt(QFile::encodeName(name).constData(), "w", state, readProc, writeProc, seekProc,
                                     closeProc, sizeProc, noMap, noUnmap, options.options);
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
    // A file given up is not finished: libtiff would go on to write the directory it was
    // setting up, following the chain of pages of a file written half way (and, where that
    // chain is broken, without end).
    const bool givenUp = m_state->abandoned;
    if (givenUp)
        TIFFSetMode(m_tif, O_RDONLY);
    const int errorsBefore = m_state->errorCount;
    TIFFClose(std::exchange(m_tif, nullptr));
    return !givenUp && m_state->errorCount == errorsBefore;
}

} // namespace imaging::tiff
