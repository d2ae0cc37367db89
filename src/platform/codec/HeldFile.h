#pragma once

#include "platform/codec/FileStamp.h"
#include "platform/codec/ImageCodec.h"

#include <QString>

#include <memory>

// A file whose pages a document shows, held open from the moment it is opened, so that the
// pages stay what they were then: the file may be renamed, moved or deleted meanwhile (the
// held file lives on until it is let go), and a file written over in place, or one put
// under its name later, is never read in its stead. Every read checks first, and again
// after, that the held file still holds what it held when opened; when it does not, the
// read fails and says why. Messages name the file by the path it was opened by.
// Safe to share between threads.
namespace imaging {

class HeldFile {
public:
    // Opens path for reading. A file that cannot be opened still gives a HeldFile: every
    // read of it fails with the reason. With knownAs, messages name the file by that path
    // (a file written under a temporary name that is then renamed to knownAs).
    static std::shared_ptr<const HeldFile> open(const QString &path, const QString &knownAs = {});
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // The path it was opened by (or is known by).
    const QString &path() const { return m_path; }
    // Whether it still holds exactly what it held when opened; otherwise why not.
    Status check() const;
    // Whether path names this very file, unchanged.
    bool isNamedBy(const QString &path) const;
    // The file as it was when opened (nothing when it could not be opened): a save that
    // replaces it compares the name with it and gives the new file its permissions and group.
    const std::optional<FileAsOpened> &asOpened() const { return m_opened; }

    // The reads of ImageCodec.h, on the held file.
    Result<int> pageCount() const;
    Result<FileInfo> fileInfo(int page) const;
    Result<DecodedPage> loadPage(const LoadRequest &request) const;
    bool storesMoreThan8BitsPerSample() const;

    // Any other read: read(name) is run with a name that reaches the held file, between two
    // checks of it; what a failure says names the file by its path.
    template <typename T, typename Read>
    Result<T> read(Read read) const
    {
        if (Status s = check(); !s)
            return s;
        // Just checked: the readers take its stamp from here rather than look again.
        Result<T> result = [&] {
            const StampLent lent(m_readPath, m_opened->stamp);
            return read(m_readPath);
        }();
        // A file written over while it was read may have given a mix of both.
        if (Status s = check(); !s)
            return s;
        if (!result)
            return Status::failure(named(result.error()));
        return result;
    }

private:
    explicit HeldFile(const QString &path);
    QString named(QString text) const;

    QString m_path;
    QString m_readPath;   // a name that reaches the held file itself, whatever became of m_path
    int m_fd = -1;
    std::optional<FileAsOpened> m_opened;
    QString m_openError;
};

} // namespace imaging
