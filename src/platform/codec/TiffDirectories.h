#pragma once

#include "platform/codec/FileStamp.h"
#include "platform/codec/PageForm.h"

#include <QString>

#include <memory>
#include <vector>

// Where each page of a TIFF starts. The chain of page directories is followed once per
// file (two small reads a page, none of the pages' tags), so page k is reached directly,
// and a page is added after the last one without following the chain again.
namespace imaging::tiff {

struct Directories {
    enum class Ending { Ends, Loops, LeadsOutside, NotTiff };

    // Where a page's stored annotation block lies in the file; no bytes when it has none.
    struct Block {
        quint64 offset = 0;
        quint64 bytes = 0;
    };

    bool littleEndian = true;
    bool bigTiff = false;
    std::vector<quint64> offsets;   // page k starts at offsets[k - 1]
    std::vector<Block> annotations; // page k's annotation block is annotations[k - 1]
    std::vector<PageForm> forms;    // how page k is stored is forms[k - 1]
    Ending ending = Ending::Ends;
    quint64 lastLinkAt = 0;         // where the last page's link to a next page is (0: the header's)

    int offsetBytes() const { return bigTiff ? 8 : 4; }
    int countBytes() const { return bigTiff ? 8 : 2; }
    int entryBytes() const { return bigTiff ? 20 : 12; }
};

// Follows the chain of the open file fd (of fileSize bytes), with a record of where it
// has been: it stops at a link back into the chain or out of the file. Each directory is
// read in one piece (its entries and its link), which also tells where the page's
// annotation block lies and how the page is stored.
Directories readDirectories(int fd, qint64 fileSize);

// Adds the directory at offset of the open file fd (of fileSize bytes) to d as its next
// page, with its annotation block and form, and returns where it links to next (0: the chain ends);
// nullopt, with d unchanged, when the directory does not lie whole inside the file.
std::optional<quint64> addDirectory(int fd, qint64 fileSize, quint64 offset, Directories &d);

// The directories of the file at path, from the cache while the file is unchanged;
// nullptr when the file cannot be read. stamp is the file's stamp, read by the caller.
std::shared_ptr<const Directories> directoriesOf(const QString &path, const FileStamp &stamp);

// Records what a writer knows of a file it has just written (stamp taken after writing).
void rememberDirectories(const FileStamp &stamp, std::shared_ptr<const Directories> directories);

// Reads an unsigned number of `bytes` bytes at `offset` in the given byte order.
std::optional<quint64> readNumber(int fd, quint64 offset, int bytes, bool littleEndian);

} // namespace imaging::tiff
