/*
 * Splits the rows [0, count) into chunks and hands them out through one atomic counter. The
 * calling thread and up to one helper for each other core take chunks until none is left or one
 * has thrown. The first exception is kept under a mutex and rethrown only after every helper has
 * joined.
 */
#include "platform/effects/Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace effects::detail {

void inParallel(int count, const std::function<void(int first, int last)> &work, int grain)
{
    if (count <= 0)
        return;
    grain = std::max(1, grain);
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 64);
    // A few chunks per core even out cores that other programs keep busy.
    const int chunk = std::max(grain, (count + threads * 4 - 1) / (threads * 4));
    const int chunks = (count + chunk - 1) / chunk;
    const int helpers = std::min(threads, chunks) - 1;
    // A single chunk runs on the calling thread, with no threads started.
    if (helpers <= 0) {
        work(0, count);
        return;
    }

    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstFailure;
    std::mutex failureMutex;
    auto drain = [&] {
        // A thread stops taking chunks once any chunk has failed. Chunks already running finish.
        for (int index = next++; index < chunks && !failed; index = next++) {
            try {
                work(index * chunk, std::min(count, (index + 1) * chunk));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!firstFailure)
                    firstFailure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(helpers));
    try {
        for (int i = 0; i < helpers; ++i)
            pool.emplace_back(drain);
    } catch (const std::system_error &) {
        // No more threads to be had: the ones started and this one share the work.
    }
    // The calling thread works too, so the work still ends if no helper could be started.
    drain();
    for (std::thread &t : pool)
        t.join();
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

} // namespace effects::detail
