#pragma once

#include <QString>

#include <tiffio.h>

#include <memory>

// Opening TIFF files with libtiff the way every TIFF function of the program needs it:
// libtiff's messages are caught per file (never printed, never shared between threads), and
// allocations are capped.
namespace imaging::tiff {

// The private tag that carries a page's annotation layer: an opaque block of bytes
// (type UNDEFINED, any length). 65420 lies in the range TIFF leaves for private tags,
// so other readers skip it.
constexpr ttag_t kAnnotationTag = 65420;

// Quiets libtiff's process-wide handlers, once.
void setUpLibrary();

// After another library put its tag extender in front of ours (ImageMagick's TIFF coder does
// when it is registered): ours goes first again, so that the program's own files are spared
// the other library's tags, which it merges into every directory.
void putTagExtenderFirst();

// Makes the annotation tag known to the directory tif is writing, before it is set there.
// A directory read needs nothing: libtiff keeps a tag it does not know as its bytes.
void knowAnnotationTag(TIFF *tif);

// Directories libtiff has set up in this process so far (one for every page directory it
// reads or writes), for tests and the benchmark.
quint64 directoriesSetUp();

class TiffHandle {
public:
    TiffHandle();
    ~TiffHandle();
    TiffHandle(TiffHandle &&other) noexcept;
    TiffHandle &operator=(TiffHandle &&other) noexcept;
    TiffHandle(const TiffHandle &) = delete;
    TiffHandle &operator=(const TiffHandle &) = delete;

    // Reading. By default the file is read with plain reads: mapping it would make every
    // page of the file that libtiff touches on its way to a late page count as resident
    // memory. mapped = true maps it instead, which the RGBA reader of libtiff 4.5 needs
    // for tiled pages (its unmapped path misreads tiles). The program never shortens a
    // file in place (new files are written beside their target and renamed over it), so
    // a mapped file stays whole while it is read.
    static TiffHandle openForReading(const QString &path, bool mapped = false);

    // Writing ("w") or appending ("a"), on a descriptor of our own: once abandon() is
    // called no further byte reaches the file, so closing a page written half-way never
    // links it into the file.
    static TiffHandle openForWriting(const QString &path, bool append);

    // Writing a new TIFF into fd, an empty file the caller opened and keeps open (it is not
    // closed with the handle); name is what libtiff's messages call it. Pages are added one
    // after another, each with TIFFWriteDirectory.
    static TiffHandle writeInto(int fd, const QString &name);

    // Adding one page to the end of an existing TIFF without libtiff following the file's
    // chain of pages: libtiff writes a new file whose header (headerBytes long, kept
    // aside, never written) is all that differs from the existing file, so the page's
    // data and directory go after the existing end. newDirectory() then tells where the
    // page's directory was written; the caller links it in. mode is libtiff's ("wl", "wb8").
    static TiffHandle openForAppending(const QString &path, const char *mode, int headerBytes);
    // Where the page written through openForAppending starts; 0 when none was written.
    quint64 newDirectory(bool littleEndian, int offsetBytes) const;
    // The descriptor of a handle opened for writing.
    int descriptor() const;

    TIFF *get() const { return m_tif; }
    explicit operator bool() const { return m_tif != nullptr; }

    // The first error libtiff reported since the last clearError(), or empty.
    QString error() const;
    // The system's error number of the first write to the file that failed, or 0: libtiff
    // itself only says that a write failed, not why.
    int writeErrno() const;
    // libtiff's decoders report image data that ends before the page does only as a
    // warning (and fill the rest); this is that warning, or empty.
    QString dataCutShort() const;
    void clearError();

    // Stops every later write to the file (see openForWriting).
    void abandon();

    // Closes the file; false when libtiff failed to flush what it still held, or when the
    // file was given up (abandon()), which flushes nothing.
    bool close();

    // What libtiff's callbacks for this handle share (opaque outside TiffHandle.cpp).
    struct State;

private:
    std::unique_ptr<State> m_state;
    TIFF *m_tif = nullptr;
};

} // namespace imaging::tiff
