/*
 * Builds the job and hands out its shared work. takeNext gives each pending chapter to one caller
 * through an atomic counter. reserveRequestStart spaces the starts of requests by the job's gap
 * under a mutex. readCache holds only when a cache exists.
 */
#include "download/download_job.h"

#include "download/book_stream.h"

#include <algorithm>
#include <utility>

namespace pel {

DownloadJob::DownloadJob(BookSource book, JobManners manners, std::shared_ptr<ChapterCache> cache,
                         bool readCache)
    : book(std::move(book)),
      manners(manners),
      cache(std::move(cache)),
      readCache(readCache && this->cache != nullptr) {}

DownloadJob::~DownloadJob() = default;

void DownloadJob::startBook(std::stop_token closing) {
    bookStream_ = std::make_unique<BookStream>(count(), std::move(closing));
}

int DownloadJob::takeNext() {
    // Past the end the counter only grows; a worker that overshoots simply stops.
    const int at = next_.fetch_add(1, std::memory_order_relaxed);
    return at < static_cast<int>(pending.size()) ? pending[at] : -1;
}

std::chrono::steady_clock::time_point DownloadJob::reserveRequestStart() {
    const auto now = std::chrono::steady_clock::now();
    if (manners.requestGap <= std::chrono::milliseconds::zero())
        return now;
    std::lock_guard lock(gapMutex_);
    // With a 500 ms gap, two calls at t=0 get 0 and 500 ms; a call after nextRequestAt_ starts at
    // its own now.
    const auto start = std::max(now, nextRequestAt_);
    nextRequestAt_ = start + manners.requestGap;
    return start;
}

}  // namespace pel
