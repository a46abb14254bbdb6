#include "download/download_start.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/site_rules.h"
#include "download/chapter_cache.h"
#include "download/chapter_cleaner.h"
#include "download/chapter_index.h"
#include "download/chapter_scheduler.h"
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
    CacheRead(AppState& app, const DownloadJob& job) : job_(job) {
        if (!job.readCache)
            return;
        for (int part = 0; part < kCacheReaders; ++part) {
            auto promise = std::make_shared<std::promise<ChapterCache::BookEntries>>();
            Part& slot = parts_.emplace_back();
            slot.result = promise->get_future();
            slot.started = app.threads.start([cache = job.cache, book = job.book, part,
                                              promise = std::move(promise)] {
                try {
                    promise->set_value(cache->loadBook(book.site, book.url, part, kCacheReaders));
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
                all.absorb(
                    parts_[part].started
                        ? parts_[part].result.get()
                        : job_.cache->loadBook(job_.book.site, job_.book.url, part, kCacheReaders));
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
    std::vector<Part> parts_;
};

// Whether the record's first line is the title.
bool startsWithLine(const Text& record, const Text& title) {
    return record.size() >= title.size() + 2 && record.compare(0, title.size(), title) == 0 &&
           record.compare(title.size(), 2, "\r\n") == 0;
}

// Puts the record of every chapter the cache holds in place and counts it done; the others
// become the job's pending chapters.
void takeCachedChapters(DownloadJob& job, ChapterCache::BookEntries entries) {
    // A chapter listed twice finds its entry already taken by its first listing.
    std::unordered_map<Text, int> takenByUrl;
    int found = 0;
    for (int i = 0; i < job.count(); ++i) {
        Chapter& chapter = job.chapters[i];
        std::optional<Text> record = entries.take(job.book.site, chapter.url, job.recordRules);
        if (record) {
            takenByUrl.emplace(chapter.url, i);
        } else if (const auto earlier = takenByUrl.find(chapter.url); earlier != takenByUrl.end()) {
            record = job.chapters[earlier->second].record;
        }
        // A chapter renamed in the index since it was kept would keep its old title: the
        // record then is not what the page gives now, and the chapter is fetched again.
        if (!record || !startsWithLine(*record, chapter.title)) {
            job.pending.push_back(i);
            continue;
        }
        chapter.record = std::move(*record);
        ++found;
    }
    job.done.store(found);
}

}  // namespace

void startDownload(AppState& app) {
    static const Text kStartFailed = gbk("下载启动失败");
    const int site = app.search.selectedSite.load();
    if (!isSiteId(site))
        return;
    // A book address that is a download link is the browser's to fetch; no chapters here.
    if (siteRules(site).bookAddress == BookAddress::DownloadLink) {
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
    JobManners manners;
    manners.maxInFlight = std::max(1, app.settings.maxChapterWorkers);
    auto job = std::make_shared<DownloadJob>(BookSource{site, slot.bookUrl, slot.name, slot.author},
                                             manners, app.download.chapterCache,
                                             app.settings.readChapterCache);

    app.window.setVisible(Control::StatusLabel, true);
    app.window.setVisible(Control::ProgressFrame, true);
    // The index page is fetched off the window thread so the window stays responsive.
    if (!app.threads.start([&app, job] { runChapterDownload(app, job); }))
        endDownload(app, *job, kStartFailed);
}

void loadChapterIndex(AppState& app, DownloadJob& job) {
    const int site = job.book.site;
    if (!isSiteId(site) || siteRules(site).indexPattern.empty())
        return;
    const SiteRules& rules = siteRules(site);
    job.contentStart = rules.content.left;
    job.contentEnd = rules.content.right;
    const Text page = textFromBytes(app.fetch(job.book.url, rules.indexMethod));
    job.chapters = chaptersFromIndex(site, page, job.book.url, app.settings.sites);
}

void runChapterDownload(AppState& app, const std::shared_ptr<DownloadJob>& job) {
    static const Text kIndexFailed = gbk("目录获取失败");
    CacheRead cached(app, *job);
    loadChapterIndex(app, *job);
    if (job->chapters.empty()) {
        // Nothing to fetch: say so instead of leaving the last progress in view.
        endDownload(app, *job, kIndexFailed);
        return;
    }
    job->recordRules = chapterRules(app, *job);
    takeCachedChapters(*job, cached.entries());
    const int done = job->done.load();
    if (done > 0) {
        app.window.setWidth(Control::ProgressFill, progressFillWidth(done, job->count()));
        showProgress(app, *job, done);
    }
    runChapterWorkers(app, job);
}

}  // namespace pel
