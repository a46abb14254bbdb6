// The book of one download, written while the download runs: a chapter goes to the book writer
// as soon as it and every chapter before it are done, and its text is dropped then. The book
// is never held in memory whole, only the chapters done ahead of one still in flight (a long
// book's texts took more memory than the rest of the download together).
//
// One thread writes at a time: a thread that finds another writing leaves its chapter to it,
// and the writing thread goes on until no chapter it can write is left. The file at the
// book's name is replaced only by finish(), once the whole book is written; a download that
// never finishes leaves it as it was and no temporary file behind.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "book/book_writer.h"
#include "core/app_state.h"

namespace pel {

class DownloadJob;

class BookStream {
  public:
    explicit BookStream(int chapters);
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
    // Under writing_: writes the ready chapters from next_ on, opening the book first.
    void writeReady(AppState& app, DownloadJob& job);
    void open(AppState& app, DownloadJob& job);

    std::vector<std::atomic<bool>> ready_;
    // Calls of chapterReady not yet seen by the writing thread: the one that raises it from
    // zero writes, and goes on while more come in.
    std::atomic<int> requests_{0};

    std::mutex writing_;
    // Under writing_.
    int next_ = 0;  // the first chapter not yet written
    bool opened_ = false;
    bool finished_ = false;
    std::unique_ptr<BookWriter> writer_;
    bool spare_ = false;  // the book went to the spare folder
    std::filesystem::path directory_;
};

}  // namespace pel
