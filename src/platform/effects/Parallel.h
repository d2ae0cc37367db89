#pragma once

#include <functional>

// Work on a page spread over the machine's cores.
namespace effects::detail {

// Runs work(first, last) over the rows [0, count) in chunks of at least `grain` rows, on
// every core, the calling thread among them; returns when all chunks are done. A chunk
// that throws (out of memory) stops the rest being started, and the first exception
// reaches the caller once every running chunk has ended.
void inParallel(int count, const std::function<void(int first, int last)> &work, int grain = 16);

} // namespace effects::detail
