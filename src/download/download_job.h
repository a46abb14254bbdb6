// One chapter download: the book it is for, its chapter list, its counters and its limits. A job
// is made when the download button is pressed and handed to every thread of that download; when
// the last of them lets go of it, it is gone. Nothing of it is parked in shared state, so a
// second download can never see the first one's chapters or counters.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "core/book_format.h"
#include "text/text.h"

namespace pel {

class BookStream;
class ChapterCache;

struct Chapter {
    Text url;    // absolute or scheme-less address of the chapter page
    Text title;  // as the index page shows it
    // The cleaned text without its title (the book writers put the title in front). Written by
    // the one worker that took the chapter (or from the cache before any worker starts); read
    // by the save once every chapter is done.
    Text text;
};

// The book as the result slot offered it when the button was pressed.
struct BookSource {
    int site = 0;
    Text url;
    Text name;
    Text author;
    Text introduction;
    Text coverUrl;
    BookFormat format = kDefaultBookFormat;
};

// How hard one download may press its site.
// From the site's definition (its chapter-request cap and its pause).
struct JobManners {
    int maxInFlight = 100;  // chapter requests at once, and so the number of workers
    // Between the starts of two chapter requests of this job; zero: none.
    std::chrono::milliseconds requestGap{0};
};

class DownloadJob {
  public:
    DownloadJob(BookSource book, JobManners manners, std::shared_ptr<ChapterCache> cache,
                bool readCache);
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;
    ~DownloadJob();

    const BookSource book;
    const JobManners manners;
    const std::shared_ptr<ChapterCache> cache;  // null: no cache at all
    const bool readCache;                       // false: fetch every chapter, still store them

    // Written by the index load before any worker starts; only read afterwards, apart from
    // each chapter's text (see Chapter).
    Text contentStart;
    Text contentEnd;
    // What the texts of this job are made by besides their pages (see chapterRules): the
    // cache gives only records made by the same.
    std::string recordRules;
    std::vector<Chapter> chapters;
    // The chapters (0-based) that still have to be fetched, in index order.
    std::vector<int> pending;

    int count() const { return static_cast<int>(chapters.size()); }

    // Made once the chapter list is complete, before any chapter is done: the book the
    // chapters are written to as they come (see book_stream.h), dropped once `closing` stops.
    void startBook(std::stop_token closing);
    BookStream& bookStream() { return *bookStream_; }

    // The next pending chapter, or -1 once every one has been taken. Each is handed out once.
    int takeNext();

    // When the next chapter request may start: now when the job keeps no gap between requests,
    // else a gap after the start reserved before it.
    std::chrono::steady_clock::time_point reserveRequestStart();

    std::atomic<int> done{0};           // chapters finished, cached ones included
    std::atomic<int> inFlight{0};       // chapters taken and not yet finished
    std::atomic<int> emptyChapters{0};  // chapters that stayed empty after their retries
    // Workers running, plus one held by whoever starts them until all are started: the job
    // cannot look abandoned while more workers may still come.
    std::atomic<int> workersHeld{1};

    // True for the one caller that ends the download; false for every later one.
    bool claimEnd() { return !ended_.exchange(true); }

  private:
    std::unique_ptr<BookStream> bookStream_;
    std::atomic<int> next_{0};
    std::atomic<bool> ended_{false};
    std::mutex gapMutex_;
    std::chrono::steady_clock::time_point nextRequestAt_{};
};

}  // namespace pel
