#include "download/chapter_cleaner.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/fetch_page.h"
#include "sites/site_engine.h"
#include "text/ascii.h"

namespace pel {

Text cleanChapterText(Text text, const SiteDefinition& site, const SiteTable& sites,
                      const Watermarks& marks) {
    // Most sites' cleaning names no value: the values are then not worked out at all.
    const StepValues values =
        namesValues(site.content.clean) ? siteStepValues(site, sites, marks) : StepValues{};
    StepContext context(values);
    return cleanChapterWith(site, std::move(text), marks, context);
}

Text cleanChapterText(Text text, int site, const Watermarks& marks) {
    // A number of no built-in site gets the removals every site shares and nothing more.
    static const SiteDefinition kNoSite;
    const SiteDefinition* definition = builtInSite(site);
    return cleanChapterText(std::move(text), definition ? *definition : kNoSite, SiteTable{},
                            marks);
}

namespace {

// The chapter's text on one page: the definition's cut steps over the page's text.
Text cutChapterPage(Bytes page, const SiteDefinition& site, StepContext& context) {
    if (site.content.charset == PageCharset::Gbk) {
        // The text ends at the first zero byte; cut in place, with no second copy.
        page.resize(std::min(page.size(), page.find('\0')));
        return cutText(site.content.cut, std::move(page), context);
    }
    return cutText(site.content.cut, pageText(page, site.content.charset), context);
}

// Raised whenever the cut, a cleaning step or the record's layout changes in a way that
// changes a record: records kept by the older code are then made again.
constexpr int kRecordRulesVersion = 2;  // 2: the title and the text, packed

// Each value with its length before it, so that no two lists of values run together alike.
void appendValue(std::string& out, std::string_view value) {
    out += decimal(static_cast<long long>(value.size()));
    out += ':';
    out += value;
}

// A chapter page's answer, and the pause a 429 or 503 asked for (-1: none it may have).
struct ChapterAnswer {
    Bytes body;
    int waitMs = -1;
};

// The seconds of a Retry-After line given as a number; -1 when there is none (a date is
// not waited for: the usual pause stands).
long retryAfterSeconds(std::string_view head) {
    for (std::size_t at = 0; at < head.size();) {
        std::size_t end = head.find('\n', at);
        if (end == std::string_view::npos)
            end = head.size();
        const std::string_view line = head.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !equalsNoCase(line.substr(0, colon), "retry-after"))
            continue;
        const Text value = trimBlanks(removeText(line.substr(colon + 1), "\r"));
        if (value.empty() || value.size() > 6)
            return -1;
        long seconds = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                return -1;
            seconds = seconds * 10 + (c - '0');
        }
        return seconds;
    }
    return -1;
}

// GET of a chapter page with the site's extra headers. A 429 or 503 that says how long to
// wait, within the site's bound, gives that wait for the next attempt.
ChapterAnswer fetchChapterPage(AppState& app, const Text& url, const NetLimits& limits,
                               const RequestManners& manners) {
    FetchOptions options;
    options.headers = manners.headers;
    options.cookieJar = &app.cookieJar;
    options.handlePool = &app.handlePool;
    options.limits = limits;
    ChapterAnswer answer;
    answer.body = fetchPage(url, options);
    const long status = options.status;
    // An answer that is not 2xx is no chapter page.
    if (!isSuccessStatus(status))
        answer.body.clear();
    if (status == 429 || status == 503) {
        const long seconds = retryAfterSeconds(options.responseHeaders);
        if (seconds >= 0 && seconds <= manners.maxRetryAfterSeconds)
            answer.waitMs = static_cast<int>(seconds * 1000);
    }
    return answer;
}

}  // namespace

std::string chapterRules(const AppState& app, const DownloadJob& job) {
    const SiteDefinition* site = siteByNumber(app.settings, job.book.site);
    const Watermarks& marks = app.settings.marks;
    std::string rules;
    appendValue(rules, decimal(kRecordRulesVersion));
    // The site by its id, and its whole definition: a changed cut or cleaning step makes
    // other records.
    appendValue(rules, site ? site->id : std::string());
    appendValue(rules, site ? site->source : std::string());
    for (const Text* value :
         {&job.contentStart, &job.contentEnd, &marks.xswHost, &marks.meikeName, &marks.meikeHost,
          &marks.site3Domain, &marks.site4Host, &marks.site4MobileHost})
        appendValue(rules, *value);
    return rules;
}

Text cleanChapter(AppState& app, DownloadJob& job, const Text& chapterUrl) {
    // The page may be one byte over the cap, so that a page of exactly the cap still counts.
    const std::size_t maxPage = app.settings.maxChapterPageBytes;
    NetLimits limits = app.settings.net;
    limits.maxBodyBytes = std::min(limits.maxBodyBytes, maxPage + 1);
    // An empty page (an error answer gives one too), an empty cut or a page over the cap is
    // usually a dropped connection, an overloaded site or a hostile one: fetch again after
    // each pause before the chapter is given up as empty.
    const std::vector<int>& pauses = app.settings.chapterRetryPausesMs;
    const SiteDefinition* site = siteByNumber(app.settings, job.book.site);
    if (!site) {
        job.emptyChapters.fetch_add(1);
        return Text();
    }
    // Worked out once per chapter, and only for a site whose content steps name a value.
    StepValues values;
    const ContentRule& content = site->content;
    if (namesValues(content.cut) || namesValues(content.clean) || namesValues(content.nextPage)) {
        values = siteStepValues(*site, app.settings.sites, app.settings.marks);
        values["book"] = job.book.url;
    }
    for (std::size_t attempt = 0;; ++attempt) {
        StepContext context(values, chapterUrl);
        Text cut;
        Text nextUrl;
        int waitMs = -1;
        const auto turn = job.reserveRequestStart();
        const auto now = std::chrono::steady_clock::now();
        if (turn > now && !app.threads.pauseUnlessShuttingDown(
                              std::chrono::ceil<std::chrono::milliseconds>(turn - now)))
            break;
        {
            ChapterAnswer answer = fetchChapterPage(app, chapterUrl, limits, site->manners);
            waitMs = answer.waitMs;
            Bytes page = std::move(answer.body);
            if (page.size() <= maxPage) {
                if (!site->content.nextPage.empty())
                    nextUrl = cutText(site->content.nextPage, pageText(page, site->content.charset),
                                      context);
                cut = cutChapterPage(std::move(page), *site, context);
            }
        }  // the page is gone before the cleaning copies the cut
        // A chapter may go on over further pages, each named by the page before (bounded).
        for (int part = 2; !cut.empty() && !nextUrl.empty() && part <= site->content.maxPages;
             ++part) {
            Bytes page = fetchChapterPage(app, nextUrl, limits, site->manners).body;
            if (page.size() > maxPage)
                break;
            context.setPageUrl(nextUrl);
            const Text following =
                cutText(site->content.nextPage, pageText(page, site->content.charset), context);
            cut += cutChapterPage(std::move(page), *site, context);
            nextUrl = following == nextUrl ? Text{} : following;
        }
        if (!cut.empty())
            return cleanChapterWith(*site, std::move(cut), app.settings.marks, context);
        if (attempt >= pauses.size())
            break;
        // A site that said how long to wait is waited out; the attempt counts like any other.
        // A closing program waits for nothing.
        if (!app.threads.pauseUnlessShuttingDown(std::chrono::milliseconds(
                waitMs >= 0 ? std::max(waitMs, pauses[attempt]) : pauses[attempt])))
            break;
    }
    job.emptyChapters.fetch_add(1);
    return Text();
}

}  // namespace pel
