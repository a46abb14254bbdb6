// One pipeline for every site: search page, hit, book page, book steps (the gate), fields,
// cover probe, book address, thumbnail. What differs between sites is their definition.
#include "search/site_search.h"

#include "core/fixed_texts.h"
#include "net/fetch_page.h"
#include "net/fetch_page_winhttp.h"
#include "search/result_page.h"
#include "search/site_search_common.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {
namespace {

Text fetchSearchPage(AppState& app, const SiteDefinition& site, const Text& url, const Text& form) {
    if (site.search.charset != PageCharset::Declared)
        return pageText(fetchForeignBytes(app, url, site.search.method, form, site.manners.headers),
                        site.search.charset);
    WinHttpRequest request;
    request.url = url;
    request.method = site.search.method;
    request.postText = form;
    request.headers = site.manners.headers;
    request.timeoutSeconds = app.settings.winHttpTimeoutSeconds;
    request.totalTimeoutMs = app.settings.net.totalTimeoutMs;
    Text page = textFromBytes(fetchPageWinHttp(request));
    if (!isSuccessStatus(request.statusCode)) {
        return {};  // an error page is no search page
    }
    return page;
}

void searchSite(AppState& app, int number, const SiteDefinition& site) {
    StepValues values = siteStepValues(site, app.settings.sites, app.settings.marks);
    const Text keyword = app.window.text(Control::SearchBox);
    const Text url = searchAddress(site, values, keyword);
    const Text form = site.search.method == 1 ? searchForm(site, values) : Text{};

    Text page = fetchSearchPage(app, site, url, form);
    StepContext context(values, url);
    const Text searchHit = cutTextOf(site.search.hit, page, context);
    if (!searchHit.empty()) {
        page = pageText(fetchForeignBytes(app, searchHit, 0, {}, site.manners.headers),
                        site.bookCharset);
        context.setPageUrl(searchHit);
    } else if (site.search.stopWithoutHit) {
        return;
    }

    // The book steps are the gate: a failing "need" leaves the slot as it is.
    const std::optional<Text> book = runSteps(site.book, std::move(page), context);
    if (!book)
        return;

    const FieldFetcher fetch = [&app, &site](const Text& address, PageCharset charset) {
        return pageText(fetchForeignBytes(app, address, 0, {}, site.manners.headers), charset);
    };
    FieldSources sources{&*book, &searchHit, nullptr};
    const Text name = cutField(site.bookName, sources, context, fetch);
    writeSlotField(app, number, &ResultSlot::name, name);
    const Text author = cutField(site.author, sources, context, fetch);
    writeSlotField(app, number, &ResultSlot::author, author);
    writeSlotField(app, number, &ResultSlot::latestChapter,
                   cutField(site.latestChapter, sources, context, fetch));
    writeSlotField(app, number, &ResultSlot::introduction,
                   cutField(site.introduction, sources, context, fetch));

    Text coverUrl = cutField(site.cover, sources, context, fetch);
    // Here an error answer is read like any page: the marker in it means the picture is
    // missing.
    if (!site.search.probeMarker.empty() &&
        containsText(
            textFromBytes(fetchForeignBytes(app, coverUrl, 0, {}, site.manners.headers, true)),
            site.search.probeMarker)) {
        coverUrl = noCoverFileName();
    }
    writeSlotField(app, number, &ResultSlot::coverUrl, coverUrl);

    sources.cover = &coverUrl;
    const Text bookUrl = cutField(site.bookUrl, sources, context, fetch);
    writeSlotField(app, number, &ResultSlot::bookUrl, bookUrl);
    if (bookUrl.empty())
        return;
    values["name"] = name;
    values["author"] = author;
    addResultThumbnail(app, coverUrl, context.expand(site.search.caption), decimal(number));
}

}  // namespace

void runSiteSearch(AppState& app, int site) {
    SearchProgressGuard progress(app);
    const SiteDefinition* definition = siteByNumber(app.settings, site);
    if (!definition || !app.search.hasSlot(site))
        return;
    try {
        searchSite(app, site, *definition);
    } catch (...) {
        // A worker thread must not end the process; the guard still reports progress.
    }
}

void runDirectDownloadSiteSearch(AppState& app, int) {
    runSiteSearch(app, 1);
}

}  // namespace pel
