#pragma once

#include "platform/base/Result.h"

#include <QIODevice>

// Walks a PNG's chunks before libpng (through Qt's reader) sees them. libpng takes a
// chunk's declared length in memory before reading it, and inflates compressed text and
// colour profiles whole, so a file of a few hundred bytes could make it take gigabytes.
namespace imaging::png {

// Compressed metadata (text, colour profile) larger than this is not something a document
// page carries.
constexpr qint64 kMaxInflatedMetadata = 8LL << 20;

// What the walk over the chunks saw.
struct ChunkFacts {
    bool transparentColour = false;   // a tRNS chunk
};

// Whether every chunk lies inside the data and every compressed metadata chunk inflates to
// at most kMaxInflatedMetadata. The device is read from its start; the message says what
// is wrong, without naming a file. facts, when given, gets what the walk saw.
Status checkChunks(QIODevice &device, ChunkFacts *facts = nullptr);

} // namespace imaging::png
