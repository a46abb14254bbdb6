#include "download/chapter_scheduler.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <utility>

#include "core/fixed_texts.h"
#include "core/status_banner.h"
#include "download/book_stream.h"
#include "download/cached_chapter.h"
#include "download/chapter_cache.h"
#include "download/chapter_cleaner.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {

namespace {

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

std::string jobSiteId(const AppState& app, const DownloadJob& job) {
    const SiteDefinition* site = siteByNumber(app.settings, job.book.site);
    return site ? site->id : std::string();
}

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
    Text banner;
    try {
        banner = saveBook(app, job);
    } catch (const std::exception&) {
        banner = gbk("保存失败");  // out of memory in the save: the download still ends
    }
    endDownload(app, job, banner);
}

void finishChapter(AppState& app, DownloadJob& job, int chapter, Text text) {
    // Stored before the count moves: whoever completes the count sees every text.
    job.chapters[chapter].text = std::move(text);
    job.bookStream().chapterReady(app, job, chapter);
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

Text saveBook(AppState& app, DownloadJob& job) {
    return job.bookStream().finish(app, job);
}

}  // namespace pel
