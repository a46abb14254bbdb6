// The book of one download, written while the download runs: a chapter goes to the book writer
// as soon as it and every chapter before it are done, and its text is dropped then. The book
// is never held in memory whole, only the chapters done ahead of one still in flight (a long
// book's texts took more memory than the rest of the download together).
//
// One thread writes at a time: a thread that finds another writing leaves its chapter to it,
// and the writing thread goes on until no chapter it can write is left. The file at the
// book's name is replaced only by finish(), once the whole book is written; a download that
// never finishes leaves it as it was and no temporary file behind. When the program closes the
// unfinished book is dropped at once, not when the download's last thread ends: a thread
// still waiting on a site may outlive the process.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "book/book_writer.h"
#include "core/app_state.h"

namespace pel {

class DownloadJob;

class BookStream {
  public:
    // `closing` stops when the program closes: the book is then dropped.
    BookStream(int chapters, std::stop_token closing);
    BookStream(const BookStream&) = delete;
    BookStream& operator=(const BookStream&) = delete;
    ~BookStream();

    // The chapter's text is in place and nobody changes it any more: written now with every
    // ready chapter after it, here or by the thread already writing.
    void chapterReady(AppState& app, DownloadJob& job, int chapter);
    // Every chapter not in the job's pending list (taken from the cache) is ready.
    void allButPendingReady(AppState& app, DownloadJob& job);

    // Every chapter is ready: writes what is left, completes the book and opens its folder.
    // The banner text that says how it went. Only the first call writes anything.
    Text finish(AppState& app, DownloadJob& job);

  private:
    // Writes what is ready, unless another thread is writing, which then does.
    void write(AppState& app, DownloadJob& job);
    // Runs `body` under writing_, then drops the book if it was abandoned; or, when another
    // thread is at it, leaves the request to that thread, which goes round once more for
    // the requests that came in meanwhile (a writing round writes whatever is ready by then).
    // A caller that may not wait (the closing thread) skips the round when finish() holds
    // the lock.
    void whileRequested(const std::function<void()>& body, bool mayWait);
    // Under writing_: gives the book up, keeping the first cause for finish() to report.
    void failWriting(const std::string& what);
    // Under writing_: writes the ready chapters from next_ on, opening the book first.
    void writeReady(AppState& app, DownloadJob& job);
    void open(AppState& app, DownloadJob& job);
    // Drops the unfinished book and its temporary files, now or, when another thread is
    // writing, as soon as it is done; nothing is written afterwards.
    void abandon();
    // Under writing_.
    void dropIfAbandoned();

    std::vector<std::atomic<bool>> ready_;
    // Requests (a chapter ready, the book abandoned) not yet seen by the thread at work: the
    // one that raises it from zero works, and goes on while more come in.
    std::atomic<int> requests_{0};
    std::atomic<bool> abandoned_{false};

    std::mutex writing_;
    // Under writing_.
    int next_ = 0;  // the first chapter not yet written
    bool opened_ = false;
    bool finished_ = false;
    std::unique_ptr<BookWriter> writer_;
    std::string failure_;  // why the book was given up while the chapters came
    bool spare_ = false;   // the book went to the spare folder
    std::filesystem::path directory_;

    // Last: gone first, so that no abandon() runs while the members above are destroyed.
    std::optional<std::stop_callback<std::function<void()>>> onClose_;
};

}  // namespace pel
