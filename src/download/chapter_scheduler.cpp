#include "download/chapter_scheduler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/file_write.h"
#include "core/folder_choice.h"
#include "core/status_banner.h"
#include "download/chapter_cache.h"
#include "download/chapter_cleaner.h"
#include "text/encoding.h"

namespace pel {

namespace {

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

constexpr std::string_view kBookExtension = ".txt";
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

// Records are kept in the chapter cache: a change of this layout is a change of the record
// rules (see chapterRules).
Text chapterRecord(const Text& title, const Text& cleanedText) {
    return title + "\r\n" + removeText(cleanedText, title) + "\r\n";
}

std::string bookFileName(const Text& name, const Text& author, const Text& bookUrl) {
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
    const std::size_t maxBytes = kFileNameMaxBytes - kBookExtension.size();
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

void finishChapter(AppState& app, DownloadJob& job, int chapter, Text record) {
    // Stored before the count moves: whoever completes the count sees every record.
    job.chapters[chapter].record = std::move(record);
    job.inFlight.fetch_sub(1);
    const int done = job.done.fetch_add(1) + 1;
    app.window.setWidth(Control::ProgressFill, progressFillWidth(done, job.count()));
    showProgress(app, job, done);
    if (done == job.count())
        completeJob(app, job);
}

void fetchChapter(AppState& app, DownloadJob& job, int chapter) {
    const Chapter& entry = job.chapters[chapter];
    Text record;
    bool fetched = false;
    try {
        // The cleaned text goes as soon as the record is made from it.
        const Text cleaned = cleanChapter(app, job, entry.url);
        fetched = !cleaned.empty();
        record = chapterRecord(entry.title, cleaned);
    } catch (const std::exception&) {
        // Out of memory on one chapter: it stays empty, and the download goes on.
        job.emptyChapters.fetch_add(1);
        record = chapterRecord(entry.title, Text());
    }
    // Stored before the chapter counts as done, so the end's trim sees every store. A chapter
    // that stayed empty is not kept: the next download tries it again.
    if (fetched && job.cache)
        job.cache->store(job.book.site, job.book.url, entry.url, job.recordRules, record);
    finishChapter(app, job, chapter, std::move(record));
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

// Records are written in chunks of about this size: one write per chapter would be thousands
// of calls for a long book.
constexpr std::size_t kSaveChunkBytes = std::size_t{256} << 10;

// Whether `path` is a regular file holding exactly the chapters' records joined, compared a
// block at a time; anything odd (a link, a pipe, a read error) counts as different.
bool holdsTheRecords(const std::filesystem::path& path, const std::vector<Chapter>& chapters) {
    std::size_t total = 0;
    for (const Chapter& chapter : chapters)
        total += chapter.record.size();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) != total)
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
    std::string block(std::size_t{64} << 10, '\0');
    std::size_t chapter = 0;
    std::size_t within = 0;  // bytes of chapters[chapter].record already matched
    std::size_t matched = 0;
    while (chapter < chapters.size() && chapters[chapter].record.empty())
        ++chapter;
    while (matched < total) {
        const ssize_t n = ::read(file.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        std::string_view read(block.data(), static_cast<std::size_t>(n));
        while (!read.empty()) {
            if (matched + read.size() > total)
                return false;
            const Text& record = chapters[chapter].record;
            const std::size_t take = std::min(read.size(), record.size() - within);
            if (read.substr(0, take) != std::string_view(record).substr(within, take))
                return false;
            read.remove_prefix(take);
            within += take;
            matched += take;
            if (within == record.size()) {
                ++chapter;
                within = 0;
                while (chapter < chapters.size() && chapters[chapter].record.empty())
                    ++chapter;
            }
        }
    }
    return true;
}

}  // namespace

Text saveBook(AppState& app, DownloadJob& job) {
    static const Text kSaving = gbk("正在保存：");
    const int count = job.count();
    const std::string fileName =
        bookFileName(job.book.name, job.book.author, job.book.url) + std::string(kBookExtension);
    std::filesystem::path directory = app.settings.bookDirectory;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);  // removed since the start, perhaps
    // What a save killed halfway left beside the books goes first: it may be as large as a
    // book, and the disk may need the room for this one.
    removeStaleTemporaries(directory, kSaveTemporary);
    bool written = false;
    SaveFolder folder = SaveFolder::Book;
    if (holdsTheRecords(directory / fileName, job.chapters)) {
        // The same book again, unchanged: the file already is what the save would write.
        for (int i = 1; i <= count; ++i)
            app.window.setText(Control::StatusLabel, kSaving + decimal(i) + "/ " + decimal(count));
        written = true;
    } else {
        std::optional<ReplacingFile> file;
        file.emplace(directory / fileName, app.settings.fileCalls);
        // A book folder that cannot take a new file (read-only, not a folder) would lose the
        // whole book: it goes to the spare folder instead, which the banner and the opened
        // folder show. Something else at the book's own name is a failed save of this book.
        if (!file->ok() && !canWriteInto(directory)) {
            const std::filesystem::path& spare = app.settings.spareBookDirectory;
            if (!spare.empty() && makePrivateFolder(spare)) {
                directory = spare;
                file.emplace(directory / fileName, app.settings.fileCalls);
                folder = SaveFolder::Spare;
            }
        }
        // The records go to the file a chunk at a time and each is dropped once copied: the
        // joined book never exists in memory beside them.
        Text chunk;
        chunk.reserve(kSaveChunkBytes);
        for (int i = 1; i <= count; ++i) {
            Text& record = job.chapters[i - 1].record;
            chunk += record;
            Text().swap(record);
            if (chunk.size() >= kSaveChunkBytes || i == count) {
                file->append(chunk);
                chunk.clear();
            }
            app.window.setText(Control::StatusLabel, kSaving + decimal(i) + "/ " + decimal(count));
        }
        written = file->commit();
    }
    for (Chapter& chapter : job.chapters)
        Text().swap(chapter.record);
    if (written)
        app.shell.exploreDirectory(directory.string());
    return saveOutcomeText(written, folder, job.emptyChapters.load());
}

}  // namespace pel
