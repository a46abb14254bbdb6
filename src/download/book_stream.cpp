#include "download/book_stream.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "book/epub_writer.h"
#include "core/file_write.h"
#include "core/fixed_texts.h"
#include "core/folder_choice.h"
#include "download/chapter_scheduler.h"
#include "download/download_job.h"
#include "net/url_parts.h"
#include "text/encoding.h"

namespace pel {

namespace {

Text saveOutcomeText(bool written, bool spare, int emptyChapters) {
    static const Text kSaved = gbk("保存成功");
    static const Text kSavedInSpare = gbk("已另存至临时文件夹");
    static const Text kSaveFailed = gbk("保存失败");
    static const Text kEmptyChapters = gbk("章为空");
    // A save that no folder could take is the failed save the banner has always named.
    if (!written)
        return kSaveFailed;
    const Text& saved = spare ? kSavedInSpare : kSaved;
    if (emptyChapters > 0)
        return saved + " " + decimal(emptyChapters) + kEmptyChapters;
    return saved;
}

// The book's details for the writer; the cover is fetched only for a format that shows it.
BookDetails bookDetails(AppState& app, const DownloadJob& job) {
    BookDetails details;
    details.title = job.book.name;
    details.author = job.book.author;
    details.introduction = job.book.introduction;
    details.site = jobSiteId(app, job);
    details.bookUrl = job.book.url;
    const Text& coverUrl = job.book.coverUrl;
    if (job.book.format == BookFormat::Epub && coverUrl != noCoverFileName() &&
        isFetchableAddress(coverUrl))
        details.cover = app.fetch(coverUrl);
    return details;
}

}  // namespace

BookStream::BookStream(int chapters, std::stop_token closing)
    : ready_(static_cast<std::size_t>(std::max(0, chapters))) {
    onClose_.emplace(std::move(closing), std::function<void()>([this] { abandon(); }));
}

void BookStream::abandon() {
    abandoned_.store(true);
    // As a request of its own: a thread writing now (or fetching the cover first) drops the
    // book itself once it is done, and closing waits for neither.
    whileRequested([] {}, false);
}

void BookStream::dropIfAbandoned() {
    if (!abandoned_.load())
        return;
    finished_ = true;
    writer_.reset();  // a writer never finished removes what it wrote
}

BookStream::~BookStream() = default;

void BookStream::chapterReady(AppState& app, DownloadJob& job, int chapter) {
    ready_[static_cast<std::size_t>(chapter)].store(true, std::memory_order_release);
    write(app, job);
}

void BookStream::allButPendingReady(AppState& app, DownloadJob& job) {
    std::vector<bool> pending(ready_.size(), false);
    for (const int chapter : job.pending)
        pending[static_cast<std::size_t>(chapter)] = true;
    for (std::size_t i = 0; i < ready_.size(); ++i) {
        if (!pending[i])
            ready_[i].store(true, std::memory_order_release);
    }
    write(app, job);
}

void BookStream::write(AppState& app, DownloadJob& job) {
    whileRequested([&] { writeReady(app, job); }, true);
}

void BookStream::whileRequested(const std::function<void()>& body, bool mayWait) {
    if (requests_.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;  // the thread at work sees this request before it stops
    for (int mine = 1;;) {
        {
            std::unique_lock lock(writing_, std::defer_lock);
            // Only finish() holds the lock outside a round, and it checks for an abandoned book
            // before it completes one: a caller that may not wait leaves it to finish().
            if (mayWait)
                lock.lock();
            else
                lock.try_lock();
            if (lock.owns_lock()) {
                try {
                    body();
                } catch (const std::exception& error) {
                    // Out of memory while writing: the book is given up (finish() says so),
                    // and the download itself goes on to its end.
                    failWriting(error.what());
                }
                dropIfAbandoned();
            }
        }
        const int left = requests_.fetch_sub(mine, std::memory_order_acq_rel) - mine;
        if (left == 0)
            return;
        mine = left;
    }
}

void BookStream::failWriting(const std::string& what) {
    if (failure_.empty())
        failure_ = what.empty() ? std::string("the book could not be written") : what;
    writer_.reset();  // a writer never finished removes what it wrote
}

void BookStream::open(AppState& app, DownloadJob& job) {
    opened_ = true;
    const BookFormat format = job.book.format;
    const std::string_view extension = bookFileExtension(format);
    const std::string fileName =
        bookFileName(job.book.name, job.book.author, job.book.url, extension) +
        std::string(extension);
    directory_ = app.settings.bookDirectory;
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);  // removed since the start, perhaps
    // What a save killed halfway left beside the books goes first: it may be as large as a
    // book, and the disk may need the room for this one.
    removeStaleTemporaries(directory_, kSaveTemporary);
    removeStaleTemporaries(directory_, kEpubArchiveTemporary);
    removeStaleTemporaries(directory_, kEpubStagingTemporary);
    const BookDetails details = bookDetails(app, job);
    if (abandoned_.load())
        return;  // closed while the cover came: no file is made
    writer_ = makeBookWriter(format, directory_ / fileName, app.settings.fileCalls);
    bool begun = writer_->begin(details);
    // A book folder that cannot take a new file (read-only, not a folder) would lose the whole
    // book: it goes to the spare folder instead, which the banner and the opened folder show.
    // Something else at the book's own name is a failed save of this book, as before.
    if (!begun && !canWriteInto(directory_)) {
        const std::filesystem::path& spare = app.settings.spareBookDirectory;
        if (!spare.empty() && makePrivateFolder(spare)) {
            directory_ = spare;
            writer_ = makeBookWriter(format, directory_ / fileName, app.settings.fileCalls);
            begun = writer_->begin(details);
            spare_ = true;
        }
    }
}

void BookStream::writeReady(AppState& app, DownloadJob& job) {
    const int count = static_cast<int>(ready_.size());
    if (finished_ || !failure_.empty() || next_ >= count ||
        !ready_[static_cast<std::size_t>(next_)].load(std::memory_order_acquire))
        return;
    if (!opened_)
        open(app, job);
    if (!writer_)
        return;  // abandoned while opening, or failed
    while (next_ < count &&
           ready_[static_cast<std::size_t>(next_)].load(std::memory_order_acquire)) {
        Chapter& chapter = job.chapters[static_cast<std::size_t>(next_)];
        // A writer that failed ignores the rest; finish() says what failed.
        writer_->addChapter(chapter.title, chapter.text);
        Text().swap(chapter.text);
        ++next_;
    }
}

Text BookStream::finish(AppState& app, DownloadJob& job) {
    static const Text kSaving = gbk("正在保存：");
    std::lock_guard lock(writing_);
    dropIfAbandoned();
    if (finished_)
        return Text();
    const int count = static_cast<int>(ready_.size());
    // Every chapter is done by now, its text in place.
    for (std::atomic<bool>& ready : ready_)
        ready.store(true, std::memory_order_relaxed);
    // Every chapter was written as it came; what is left is the book's end.
    app.window.setText(Control::StatusLabel, kSaving + decimal(count) + "/ " + decimal(count));
    BookSaveResult saved;
    try {
        writeReady(app, job);
        if (!opened_)
            open(app, job);  // a book of no chapters
        dropIfAbandoned();
        if (finished_)
            return Text();
        if (writer_ && failure_.empty())
            saved = writer_->finish();
    } catch (const std::exception& error) {
        failWriting(error.what());
    }
    finished_ = true;
    writer_.reset();
    if (!failure_.empty())
        saved = {false, failure_};
    if (!saved.ok)
        std::fprintf(stderr, "pelnoria: the book was not saved: %s\n", saved.failure.c_str());
    else
        app.shell.exploreDirectory(directory_.string());
    return saveOutcomeText(saved.ok, spare_, job.emptyChapters.load());
}

}  // namespace pel
