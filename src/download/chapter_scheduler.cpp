#include "download/chapter_scheduler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <cstdio>

#include "book/book_writer.h"
#include "book/epub_writer.h"
#include "book/text_book_writer.h"
#include "core/fixed_texts.h"
#include "core/folder_choice.h"
#include "core/status_banner.h"
#include "download/cached_chapter.h"
#include "download/chapter_cache.h"
#include "download/chapter_cleaner.h"
#include "net/url_parts.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {

namespace {

// The job's site as the chapter cache names it.
std::string jobSiteId(const AppState& app, const DownloadJob& job) {
    const SiteDefinition* site = siteByNumber(app.settings, job.book.site);
    return site ? site->id : std::string();
}

// Where the save put the book.
enum class SaveFolder {
    Book,   // the book folder
    Spare,  // the spare folder: the book folder could not take a new file
};

Text saveOutcomeText(bool written, SaveFolder folder, int emptyChapters) {
    static const Text kSaved = gbk("保存成功");
    static const Text kSavedInSpare = gbk("已另存至临时文件夹");
    static const Text kSaveFailed = gbk("保存失败");
    static const Text kEmptyChapters = gbk("章为空");
    // A save that no folder could take is the failed save the banner has always named.
    if (!written)
        return kSaveFailed;
    const Text& saved = folder == SaveFolder::Spare ? kSavedInSpare : kSaved;
    if (emptyChapters > 0)
        return saved + " " + decimal(emptyChapters) + kEmptyChapters;
    return saved;
}

constexpr std::size_t kFileNameMaxBytes = 255;

// Removed from the decoded name: the path separator, the characters other file systems
// refuse, and control characters. Every byte below 0x80 is a whole character in UTF-8, so
// this never cuts into a Chinese character.
std::string withoutForbiddenCharacters(std::string_view utf8) {
    static constexpr std::string_view kForbidden = "/|\\:<>\"*";
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos)
            continue;
        out += c;
    }
    return out;
}

// Empty, "." and ".." name no file of their own; nor does any other run of dots.
bool namesNoFile(std::string_view name) {
    return name.find_first_not_of('.') == std::string_view::npos;
}

// The last segment of the address's path without its extension: "http://h/book/42.html" and
// "h/12_345/" give "42" and "12_345".
Text bookId(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    const std::size_t path = url.find('/');
    url = path == std::string_view::npos ? std::string_view() : url.substr(path);
    url = url.substr(0, url.find_first_of("?#"));
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    std::string_view segment = url.substr(url.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        segment = segment.substr(0, dot);
    return Text(segment);
}

// At most maxBytes of the UTF-8 text, never ending inside a character.
std::string cutAtCharacter(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

int progressFillWidth(int done, int count) {
    if (count <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(count) * 273.0);
}

// What the chapter cache keeps depends on this (see chapterRules).
Text chapterTextWithoutTitle(const Text& title, const Text& cleanedText) {
    return removeText(cleanedText, title);
}

std::string bookFileName(const Text& name, const Text& author, const Text& bookUrl,
                         std::string_view extension) {
    static const std::string kUnnamed = "未命名";
    Text joined;
    if (author.empty()) {
        joined = name;
    } else if (name.empty()) {
        joined = author;
    } else {
        joined = name + "-" + author;
    }
    // Cleaned after decoding: in the GBK bytes a "/" after a stray lead byte would pass for
    // the second half of a character, and then turn up again in the decoded name.
    const std::size_t maxBytes = kFileNameMaxBytes - extension.size();
    std::string fileName = cutAtCharacter(withoutForbiddenCharacters(gbkToUtf8(joined)), maxBytes);
    if (namesNoFile(fileName))
        fileName = cutAtCharacter(withoutForbiddenCharacters(gbkToUtf8(bookId(bookUrl))), maxBytes);
    if (namesNoFile(fileName))
        fileName = kUnnamed;
    return fileName;
}

void showProgress(AppState& app, const DownloadJob& job, int done) {
    static const Text kWorkers = gbk("/ 线程：");
    app.window.setText(Control::StatusLabel, decimal(done) + "/ " + decimal(job.count()) +
                                                 kWorkers + decimal(job.inFlight.load()));
}

void endDownload(AppState& app, DownloadJob& job, const Text& banner) {
    if (!job.claimEnd())
        return;
    if (!banner.empty())
        showBanner(app, banner);
    // Every store of this download is done: only now is the cache held to its cap. A closing
    // program leaves that to the next run.
    if (job.cache && !app.threads.shuttingDown.load())
        job.cache->trim();
    app.download.downloadInProgress.store(false);
}

namespace {

// Every chapter is done. A closing program saves nothing: the book on disk stays as it was,
// and the cache keeps what this run fetched.
void completeJob(AppState& app, DownloadJob& job) {
    if (app.threads.shuttingDown.load()) {
        endDownload(app, job, Text());
        return;
    }
    endDownload(app, job, saveBook(app, job));
}

void finishChapter(AppState& app, DownloadJob& job, int chapter, Text text) {
    // Stored before the count moves: whoever completes the count sees every text.
    job.chapters[chapter].text = std::move(text);
    job.inFlight.fetch_sub(1);
    const int done = job.done.fetch_add(1) + 1;
    // The fill moves a pixel every few chapters of a long book: only a move is written.
    const int width = progressFillWidth(done, job.count());
    if (width != progressFillWidth(done - 1, job.count()))
        app.window.setWidth(Control::ProgressFill, width);
    showProgress(app, job, done);
    if (done == job.count())
        completeJob(app, job);
}

void fetchChapter(AppState& app, DownloadJob& job, int chapter) {
    const Chapter& entry = job.chapters[chapter];
    Text text;
    bool fetched = false;
    try {
        // The cleaned text goes as soon as the title is out of it.
        const Text cleaned = cleanChapter(app, job, entry.url);
        fetched = !cleaned.empty();
        text = chapterTextWithoutTitle(entry.title, cleaned);
    } catch (const std::exception&) {
        // Out of memory on one chapter: it stays empty, and the download goes on.
        job.emptyChapters.fetch_add(1);
        fetched = false;
        text = Text();
    }
    // Stored before the chapter counts as done, so the end's trim sees every store. A chapter
    // that stayed empty is not kept: the next download tries it again.
    if (fetched && job.cache) {
        job.cache->store(jobSiteId(app, job), job.book.url, entry.url, job.recordRules,
                         packChapter({entry.title, text}));
    }
    finishChapter(app, job, chapter, std::move(text));
}

// A worker (or the one starting them) lets go of the job. The last one out of a job that
// never completed ends it: no worker could be made, or the program is closing.
void leaveJob(AppState& app, DownloadJob& job) {
    static const Text kStartFailed = gbk("下载启动失败");
    if (job.workersHeld.fetch_sub(1) != 1)
        return;
    const bool stopped = app.threads.shuttingDown.load() || job.done.load() == job.count();
    endDownload(app, job, stopped ? Text() : kStartFailed);
}

void chapterWorker(AppState& app, const std::shared_ptr<DownloadJob>& job) {
    struct Leave {
        AppState& app;
        DownloadJob& job;
        ~Leave() { leaveJob(app, job); }
    } leave{app, *job};
    // Once the program is closing no further chapter is requested; the one in hand ends
    // within its bounds.
    while (!app.threads.shuttingDown.load()) {
        const int chapter = job->takeNext();
        if (chapter < 0)
            return;
        job->inFlight.fetch_add(1);
        showProgress(app, *job, job->done.load());
        fetchChapter(app, *job, chapter);
    }
}

}  // namespace

void runChapterWorkers(AppState& app, const std::shared_ptr<DownloadJob>& job) {
    if (job->pending.empty()) {
        // Every chapter came from the cache: no worker will finish the count.
        completeJob(app, *job);
        return;
    }
    const int workers =
        std::min(std::max(1, job->manners.maxInFlight), static_cast<int>(job->pending.size()));
    for (int i = 0; i < workers; ++i) {
        job->workersHeld.fetch_add(1);
        if (!app.threads.start([&app, job] { chapterWorker(app, job); })) {
            // The system makes no more threads now: those running carry the work.
            job->workersHeld.fetch_sub(1);
            break;
        }
    }
    leaveJob(app, *job);  // the hold taken for the starts
}

namespace {

// The bytes of a file in order, read a block at a time.
class BlockReader {
  public:
    explicit BlockReader(int fd) : fd_(fd) {}

    // Whether the next bytes of the file are exactly `expected`; false on a read error.
    bool nextIs(std::string_view expected) {
        while (!expected.empty()) {
            if (at_ == block_.size() && !refill())
                return false;
            const std::size_t n = std::min(expected.size(), block_.size() - at_);
            if (std::string_view(block_).substr(at_, n) != expected.substr(0, n))
                return false;
            at_ += n;
            expected.remove_prefix(n);
        }
        return true;
    }

    // Whether nothing follows (false as well on a read error).
    bool atEnd() { return at_ == block_.size() && !refill() && !failed_; }

  private:
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

    bool refill() {
        block_.resize(kBlockBytes);
        at_ = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, block_.data(), block_.size());
            if (n < 0 && errno == EINTR)
                continue;
            failed_ = n < 0;
            block_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return n > 0;
        }
    }

    int fd_;
    std::string block_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Whether `path` is a regular file holding exactly the text book the chapters would make,
// compared a chapter at a time; anything odd (a link, a pipe, a read error) counts as
// different.
bool holdsTheTextBook(const std::filesystem::path& path, TextBookWriter::Encoding encoding,
                      const std::vector<Chapter>& chapters) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0)
                ::close(fd);
        }
    } const file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (file.fd < 0)
        return false;
    std::uintmax_t total = 0;
    BlockReader reader(file.fd);
    for (const Chapter& chapter : chapters) {
        const std::string bytes = textBookChapter(encoding, chapter.title, chapter.text);
        total += bytes.size();
        if (total > static_cast<std::uintmax_t>(info.st_size) || !reader.nextIs(bytes))
            return false;
    }
    // Nothing after the last chapter.
    return total == static_cast<std::uintmax_t>(info.st_size) && reader.atEnd();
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

Text saveBook(AppState& app, DownloadJob& job) {
    static const Text kSaving = gbk("正在保存：");
    const int count = job.count();
    const BookFormat format = job.book.format;
    const std::string_view extension = bookFileExtension(format);
    const std::string fileName =
        bookFileName(job.book.name, job.book.author, job.book.url, extension) +
        std::string(extension);
    std::filesystem::path directory = app.settings.bookDirectory;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);  // removed since the start, perhaps
    // What a save killed halfway left beside the books goes first: it may be as large as a
    // book, and the disk may need the room for this one.
    removeStaleTemporaries(directory, kSaveTemporary);
    removeStaleTemporaries(directory, kEpubArchiveTemporary);
    removeStaleTemporaries(directory, kEpubStagingTemporary);
    // The same text book again, unchanged: the file already is what the save would write, and
    // is left as it is (no rewrite, no sync).
    if (format != BookFormat::Epub &&
        holdsTheTextBook(directory / fileName,
                         format == BookFormat::Utf8Text ? TextBookWriter::Encoding::Utf8
                                                        : TextBookWriter::Encoding::Gbk,
                         job.chapters)) {
        // Nothing to write, so nothing to count through: the count is complete at once.
        app.window.setText(Control::StatusLabel, kSaving + decimal(count) + "/ " + decimal(count));
        for (Chapter& chapter : job.chapters)
            Text().swap(chapter.text);
        app.shell.exploreDirectory(directory.string());
        return saveOutcomeText(true, SaveFolder::Book, job.emptyChapters.load());
    }
    const BookDetails details = bookDetails(app, job);
    std::unique_ptr<BookWriter> writer =
        makeBookWriter(format, directory / fileName, app.settings.fileCalls);
    bool begun = writer->begin(details);
    // A book folder that cannot take a new file (read-only, not a folder) would lose the whole
    // book: it goes to the spare folder instead, which the banner and the opened folder show.
    // Something else at the book's own name is a failed save of this book, as before.
    SaveFolder folder = SaveFolder::Book;
    if (!begun && !canWriteInto(directory)) {
        const std::filesystem::path& spare = app.settings.spareBookDirectory;
        if (!spare.empty() && makePrivateFolder(spare)) {
            directory = spare;
            writer = makeBookWriter(format, directory / fileName, app.settings.fileCalls);
            begun = writer->begin(details);
            folder = SaveFolder::Spare;
        }
    }
    // The chapters go to the writer one after another and each text is dropped once written:
    // the book never exists in memory beside them.
    for (int i = 1; i <= count; ++i) {
        Chapter& chapter = job.chapters[i - 1];
        writer->addChapter(chapter.title, chapter.text);
        Text().swap(chapter.text);
        app.window.setText(Control::StatusLabel, kSaving + decimal(i) + "/ " + decimal(count));
    }
    const BookSaveResult saved = writer->finish();
    const bool written = saved.ok;
    if (!written)
        std::fprintf(stderr, "pelnoria: the book was not saved: %s\n", saved.failure.c_str());
    for (Chapter& chapter : job.chapters)
        Text().swap(chapter.text);
    if (written)
        app.shell.exploreDirectory(directory.string());
    return saveOutcomeText(written, folder, job.emptyChapters.load());
}

}  // namespace pel
