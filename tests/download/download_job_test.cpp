// The job's own rules: each pending chapter is handed out once, however many workers ask at
// once, and a job with a gap between requests spaces the starts it reserves.
#include "download/download_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace pel {
namespace {

using namespace std::chrono_literals;

TEST(DownloadJob, EveryPendingChapterIsTakenOnceInIndexOrderPerWorker) {
    DownloadJob job(BookSource{}, JobManners{}, nullptr, false);
    for (int i = 0; i < 5000; ++i) {
        if (i % 3 != 0)
            job.pending.push_back(i);  // every third chapter came from the cache
    }
    std::vector<std::vector<int>> taken(8);
    std::vector<std::thread> workers;
    for (auto& mine : taken) {
        workers.emplace_back([&job, &mine] {
            for (int chapter = job.takeNext(); chapter >= 0; chapter = job.takeNext())
                mine.push_back(chapter);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::vector<int> all;
    for (const auto& mine : taken) {
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, job.pending);
    EXPECT_EQ(job.takeNext(), -1);
}

TEST(DownloadJob, AGapBetweenRequestsSpacesTheReservedStarts) {
    DownloadJob plain(BookSource{}, JobManners{}, nullptr, false);
    // Without a gap a request may start at once.
    const auto before = std::chrono::steady_clock::now();
    const auto start = plain.reserveRequestStart();
    const auto after = std::chrono::steady_clock::now();
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);

    JobManners polite;
    polite.requestGap = 10s;
    DownloadJob job(BookSource{}, polite, nullptr, false);
    const auto first = job.reserveRequestStart();
    const auto second = job.reserveRequestStart();
    const auto third = job.reserveRequestStart();
    EXPECT_EQ(second - first, 10s);
    EXPECT_EQ(third - second, 10s);
}

}  // namespace
}  // namespace pel
