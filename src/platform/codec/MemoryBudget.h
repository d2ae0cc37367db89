#pragma once

#include "platform/base/Result.h"
#include "platform/codec/ImageCodec.h"

#include <QString>

// Decoders take memory on the way to a page that the page's own size does not show:
// coefficient buffers, whole strips, whole-screen canvases, copies while converting. Each
// decode works out what it will hold at its peak and takes that from one budget, shared by
// every thread (the main view and the thumbnail workers): a decode that needs more than the
// whole budget is refused with a message naming the file and the limit; one that fits waits
// while other decodes hold the rest.
namespace imaging::budget {

constexpr qint64 kBytes = kMaxDecodedBytes;
// Decodes of renditions (thumbnails) share a smaller part of it: a page of thumbnails decodes
// several small files at once, but a large page alone, so it takes the room of one.
constexpr qint64 kRenditionBytes = 64LL * 1024 * 1024;

// The whole of the budget is the most a single decode may need.
Status checkFits(const QString &path, qint64 bytes);

// A part of the budget, held from take() until the share is destroyed.
class Share {
public:
    Share() = default;
    ~Share();
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;

    // Fails at once when bytes exceed the whole budget; otherwise waits until they fit
    // beside what other decodes hold. Gives back what this share held before. The decode of
    // a rendition (request.reduceTo set) also waits until it fits beside the other
    // renditions' decodes, or runs alone.
    Status take(const QString &path, qint64 bytes, const LoadRequest &request = {});
    void release();

private:
    qint64 m_bytes = 0;
    bool m_rendition = false;
};

// What all shares hold now; for tests.
qint64 held();

} // namespace imaging::budget
