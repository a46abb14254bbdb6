#include "download/download_start.h"

#include <memory>

#include "core/status_banner.h"
#include "download/chapter_cache.h"
#include "download/chapter_index.h"
#include "download/chapter_scheduler.h"
#include "net/fetch_page.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {

namespace {

// A thread of the download could not be made: the download is over, and the user told so.
void endUnstartedDownload(AppState& app) {
    static const Text kStartFailed = gbk("下载启动失败");
    showBanner(app, kStartFailed);
    app.download.downloadInProgress.store(false);
}

}  // namespace

void startDownload(AppState& app) {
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

    // The copies are taken here, on the window thread, so that a later click or search
    // changes nothing in this download.
    const ResultSlot slot = app.search.resultSlots[site].get();
    app.download.downloadSite.store(site);
    app.download.downloadBookUrl = slot.bookUrl;
    app.download.downloadName = slot.name;
    app.download.downloadAuthor = slot.author;
    app.download.downloadIntroduction = slot.introduction;
    app.download.downloadCoverUrl = slot.coverUrl;
    app.download.downloadFormat = app.download.chosenFormat.load();

    app.window.setVisible(Control::StatusLabel, true);
    app.window.setVisible(Control::ProgressFrame, true);
    // The index page is fetched off the window thread so the window stays responsive.
    if (!app.startThread(&runChapterDownload, 0))
        endUnstartedDownload(app);
}

namespace {

// The content's markers, where its cut is the text between two of them: the download's state
// shows them as it always did.
void setContentMarkers(AppState& app, const SiteDefinition& site, const StepValues& values) {
    Text start;
    Text end;
    const Steps& cut = site.content.cut;
    if (!cut.empty() && cut.front().kind == StepKind::Between && cut.front().args.size() == 2) {
        StepContext context(values);
        start = context.expand(cut.front().args[0]);
        end = context.expand(cut.front().args[1]);
    }
    app.download.contentStartMarker = start;
    app.download.contentEndMarker = end;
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

void buildChapterTable(AppState& app) {
    const SiteDefinition* site = siteByNumber(app.settings, app.download.downloadSite.load());
    if (!site || site->kind != SiteKind::Chapters)
        return;
    StepValues values = siteStepValues(*site, app.settings.sites, app.settings.marks);
    values["book"] = app.download.downloadBookUrl;
    setContentMarkers(app, *site, values);

    // The index may go on over further pages, each named by the page before (bounded).
    ChapterTable table;
    Text pageUrl = app.download.downloadBookUrl;
    for (int pageNumber = 1; pageNumber <= site->index.maxPages && !pageUrl.empty(); ++pageNumber) {
        const Text page =
            pageText(fetchIndexPage(app, pageUrl, site->index.method, site->manners.headers),
                     site->index.charset);
        ChapterTable part = chapterTableFromIndex(*site, page, app.download.downloadBookUrl,
                                                  app.settings.sites, pageUrl);
        for (std::size_t i = 0; i < part.chapterUrls.size(); ++i) {
            table.chapterUrls.push_back(std::move(part.chapterUrls[i]));
            table.chapterTitles.push_back(std::move(part.chapterTitles[i]));
        }
        if (site->index.nextPage.empty())
            break;
        StepContext context(values, pageUrl);
        const Text next = cutText(site->index.nextPage, page, context);
        pageUrl = next == pageUrl ? Text{} : next;
    }
    table.chapterTexts.resize(table.chapterUrls.size());
    const int count = static_cast<int>(table.chapterUrls.size());
    app.download.chapterTable = std::move(table);
    app.download.emptyChapters.store(0);
    app.download.chaptersDone.store(0);
    app.download.chapterCount.store(count);
}

void runChapterDownload(AppState& app, int) {
    // Made here, not at start-up: a run that never downloads never touches the folder. One
    // download runs at a time, so no two threads make it.
    if (!app.download.chapterCache && !app.settings.chapterCacheDirectory.empty()) {
        app.download.chapterCache = std::make_shared<ChapterCache>(
            app.settings.chapterCacheDirectory, app.settings.chapterCacheBytes);
    }
    buildChapterTable(app);
    if (app.download.chapterCount.load() > 0) {
        if (!app.startThread(&chapterLauncher, 0))
            endUnstartedDownload(app);
        return;
    }
    // Nothing to fetch: say so instead of leaving the last progress in view, and end here.
    static const Text kIndexFailed = gbk("目录获取失败");
    showBanner(app, kIndexFailed);
    app.download.downloadInProgress.store(false);
}

}  // namespace pel
