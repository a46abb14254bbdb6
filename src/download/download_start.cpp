#include "download/download_start.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/status_banner.h"
#include "download/book_stream.h"
#include "download/cached_chapter.h"
#include "download/chapter_cache.h"
#include "download/chapter_cleaner.h"
#include "download/chapter_index.h"
#include "download/chapter_scheduler.h"
#include "net/fetch_page.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {

namespace {

// Threads that read the book's cached chapters while its index loads. Two share the reading
// of a few thousand small files; more only queue on the same disk and cores.
constexpr int kCacheReaders = 2;

// The book's folder in the cache, read in parts by threads of their own from the moment the
// index request goes out. A part whose thread could not be made is read by the caller once
// the index is in.
class CacheRead {
  public:
    CacheRead(AppState& app, const DownloadJob& job, std::string siteId)
        : job_(job), siteId_(std::move(siteId)) {
        if (!job.readCache)
            return;
        for (int part = 0; part < kCacheReaders; ++part) {
            auto promise = std::make_shared<std::promise<ChapterCache::BookEntries>>();
            Part& slot = parts_.emplace_back();
            slot.result = promise->get_future();
            slot.started = app.threads.start([cache = job.cache, site = siteId_, url = job.book.url,
                                              part, promise = std::move(promise)] {
                try {
                    promise->set_value(cache->loadBook(site, url, part, kCacheReaders));
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            });
        }
    }

    // Every part's entries, waiting for the threads still reading. A part that failed (out
    // of memory) counts as not cached.
    ChapterCache::BookEntries entries() {
        ChapterCache::BookEntries all;
        for (int part = 0; part < static_cast<int>(parts_.size()); ++part) {
            try {
                all.absorb(parts_[part].started
                               ? parts_[part].result.get()
                               : job_.cache->loadBook(siteId_, job_.book.url, part, kCacheReaders));
            } catch (const std::exception&) {
            }
        }
        return all;
    }

  private:
    struct Part {
        std::future<ChapterCache::BookEntries> result;
        bool started = false;
    };
    const DownloadJob& job_;
    const std::string siteId_;
    std::vector<Part> parts_;
};

// Puts the text of every chapter the cache holds in place and counts it done; the others
// become the job's pending chapters.
void takeCachedChapters(DownloadJob& job, const std::string& siteId,
                        ChapterCache::BookEntries entries) {
    // A chapter listed twice finds its entry already taken by its first listing.
    std::unordered_map<std::string_view, int> takenByUrl;  // the job's own addresses
    int found = 0;
    for (int i = 0; i < job.count(); ++i) {
        Chapter& chapter = job.chapters[i];
        std::optional<CachedChapter> cached;
        if (std::optional<Text> record = entries.take(siteId, chapter.url, job.recordRules)) {
            cached = unpackChapter(std::move(*record));
        } else if (const auto earlier = takenByUrl.find(chapter.url); earlier != takenByUrl.end()) {
            const Chapter& first = job.chapters[earlier->second];
            cached = CachedChapter{first.title, first.text};
        }
        // A chapter renamed in the index since it was kept would keep its old title, and its
        // text would still hold the new title: it is fetched again.
        if (!cached || cached->title != chapter.title) {
            job.pending.push_back(i);
            continue;
        }
        chapter.text = std::move(cached->text);
        takenByUrl.emplace(chapter.url, i);
        ++found;
    }
    job.done.store(found);
}

// The content's markers, where its cut is the text between two of them: the job keeps them,
// and they are part of what its records are made by.
void setContentMarkers(DownloadJob& job, const SiteDefinition& site, const StepValues& values) {
    Text start;
    Text end;
    const Steps& cut = site.content.cut;
    if (!cut.empty() && cut.front().kind == StepKind::Between && cut.front().args.size() == 2) {
        StepContext context(values);
        start = context.expand(cut.front().args[0]);
        end = context.expand(cut.front().args[1]);
    }
    job.contentStart = start;
    job.contentEnd = end;
}

// An index page, with the extra request lines the site's manners ask for.
Bytes fetchIndexPage(AppState& app, const Text& url, int method, const Text& headers) {
    if (headers.empty())
        return app.fetch(url, method);
    FetchOptions options;
    options.method = method;
    options.headers = headers;
    options.cookieJar = &app.cookieJar;
    options.handlePool = &app.handlePool;
    options.limits = app.settings.net;
    Bytes body = fetchPage(url, options);
    if (!isSuccessStatus(options.status))
        return {};  // an error page is no index
    return body;
}

}  // namespace

void startDownload(AppState& app) {
    static const Text kStartFailed = gbk("下载启动失败");
    const int site = app.search.selectedSite.load();
    const SiteDefinition* definition = siteByNumber(app.settings, site);
    if (!definition || !app.search.hasSlot(site))
        return;
    // A book address that is a download link is the browser's to fetch; no chapters here.
    if (definition->kind == SiteKind::Link) {
        openInBrowser(app, app.search.resultSlots[site].get().bookUrl);
        return;
    }
    // Two presses must not both start: only the one that flips the flag goes on.
    bool idle = false;
    if (!app.download.downloadInProgress.compare_exchange_strong(idle, true))
        return;

    // Made by the first download, not at start-up, and only ever by the press that holds the
    // flag; making it touches no file.
    if (!app.download.chapterCache && !app.settings.chapterCacheDirectory.empty()) {
        app.download.chapterCache = std::make_shared<ChapterCache>(
            app.settings.chapterCacheDirectory, app.settings.chapterCacheBytes);
    }
    // The copies are taken here, on the window thread, so that a later click or search
    // changes nothing in this download.
    const ResultSlot slot = app.search.resultSlots[site].get();
    BookSource book;
    book.site = site;
    book.url = slot.bookUrl;
    book.name = slot.name;
    book.author = slot.author;
    book.introduction = slot.introduction;
    book.coverUrl = slot.coverUrl;
    book.format = app.download.chosenFormat.load();
    // The site's manners bound the workers, each of which has one request in flight at most.
    JobManners manners;
    manners.maxInFlight =
        std::max(1, std::min(app.settings.maxChapterWorkers, definition->manners.maxRequests));
    manners.requestGap = std::chrono::milliseconds(std::max(0, definition->manners.pauseMs));
    auto job = std::make_shared<DownloadJob>(std::move(book), manners, app.download.chapterCache,
                                             app.settings.readChapterCache);

    app.window.setVisible(Control::StatusLabel, true);
    app.window.setVisible(Control::ProgressFrame, true);
    // The index page is fetched off the window thread so the window stays responsive.
    if (!app.threads.start([&app, job] { runChapterDownload(app, job); }))
        endDownload(app, *job, kStartFailed);
}

void loadChapterIndex(AppState& app, DownloadJob& job) {
    const SiteDefinition* site = siteByNumber(app.settings, job.book.site);
    if (!site || site->kind != SiteKind::Chapters)
        return;
    StepValues values = siteStepValues(*site, app.settings.sites, app.settings.marks);
    values["book"] = job.book.url;
    setContentMarkers(job, *site, values);

    // The index may go on over further pages, each named by the page before (bounded).
    Text pageUrl = job.book.url;
    for (int pageNumber = 1; pageNumber <= site->index.maxPages && !pageUrl.empty(); ++pageNumber) {
        const Text page =
            pageText(fetchIndexPage(app, pageUrl, site->index.method, site->manners.headers),
                     site->index.charset);
        std::vector<Chapter> part =
            chaptersFromIndex(*site, page, job.book.url, app.settings.sites, pageUrl);
        if (job.chapters.empty())
            job.chapters = std::move(part);
        else
            std::move(part.begin(), part.end(), std::back_inserter(job.chapters));
        if (site->index.nextPage.empty())
            break;
        StepContext context(values, pageUrl);
        const Text next = cutText(site->index.nextPage, page, context);
        pageUrl = next == pageUrl ? Text{} : next;
    }
}

void runChapterDownload(AppState& app, const std::shared_ptr<DownloadJob>& job) {
    static const Text kIndexFailed = gbk("目录获取失败");
    const SiteDefinition* site = siteByNumber(app.settings, job->book.site);
    const std::string siteId = site ? site->id : std::string();
    CacheRead cached(app, *job, siteId);
    loadChapterIndex(app, *job);
    if (job->chapters.empty()) {
        // Nothing to fetch: say so instead of leaving the last progress in view.
        endDownload(app, *job, kIndexFailed);
        return;
    }
    job->recordRules = chapterRules(app, *job);
    job->startBook(app.threads.stopToken());
    takeCachedChapters(*job, siteId, cached.entries());
    job->bookStream().allButPendingReady(app, *job);
    // The fill starts where the cache leaves it, whatever the last download or banner left:
    // later chapters write it only when it moves.
    const int done = job->done.load();
    app.window.setWidth(Control::ProgressFill, progressFillWidth(done, job->count()));
    if (done > 0)
        showProgress(app, *job, done);
    runChapterWorkers(app, job);
}

}  // namespace pel
