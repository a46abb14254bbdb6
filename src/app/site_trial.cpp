/*
 * Runs one site's definition against the live site and writes what each stage found into the
 * caller's report, one line per step. Trial::run builds the search address and form, reads the
 * search page, cuts the hit, reads the book page, runs the book steps and then cuts each field.
 * For a site with chapters, chapters() goes on to read the index and the first chapter and prints
 * its cleaned lines. Every read goes through page(), and fetch() shares one cookie jar across the
 * trial. Page texts are GBK and pass through utf8() before they reach the report.
 */
#include "app/site_trial.h"

#include "download/chapter_cleaner.h"
#include "download/chapter_index.h"
#include "net/cookie_jar.h"
#include "net/fetch_page.h"
#include "net/fetch_page_winhttp.h"
#include "net/url_parts.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {
namespace {

// How much of a text the report shows where a step found nothing.
constexpr std::size_t kShownBytes = 300;
// How many non-blank lines of the cleaned first chapter chapters() prints.
constexpr int kChapterLines = 5;

std::string utf8(const Text& text) {
    return gbkToUtf8(text);
}

// The start of a text, cut on a character boundary, on one line.
std::string start(const Text& text) {
    // Steps over whole GBK characters: a byte of 0x80 or more counts as two, so the cut never
    // splits one. Example: 299 ASCII bytes followed by a two-byte character stop at 301, past the
    // limit but on a boundary.
    std::size_t end = 0;
    while (end < text.size() && end < kShownBytes)
        end += static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1;
    std::string shown = utf8(text.substr(0, end));
    // Breaks and tabs become spaces so that one shown text stays on one report line.
    for (char& c : shown) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    return shown + (end < text.size() ? " ..." : "");
}

// State of one trial. It holds references to the settings, the site and the caller's report, so
// all three must outlive it. Its cookie jar carries cookies between the requests made through
// fetch().
class Trial {
  public:
    Trial(const AppSettings& settings, const SiteDefinition& site, std::string& report)
        : settings_(settings), site_(site), report_(report) {}

    bool run(const Text& title);

  private:
    // Gives an empty body when the address is not fetchable or the status is not a success, and
    // reports the status in the second case. The site's headers, the net limits and the shared
    // cookie jar go with every request.
    Bytes fetch(const Text& url, int method = 0, const Text& form = {}) {
        if (!isFetchableAddress(url))
            return {};
        FetchOptions options;
        options.method = method;
        options.postText = form;
        options.headers = site_.manners.headers;
        options.cookieJar = &cookies_;
        options.limits = settings_.net;
        Bytes body = fetchPage(url, options);
        if (!isSuccessStatus(options.status)) {
            line("  " + utf8(url) + " answered " + std::to_string(options.status) + ": no page");
            return {};
        }
        return body;
    }

    // For any charset but Declared, the bytes from fetch() are decoded by pageText with that
    // charset. A Declared page uses its own WinHTTP request, built from the site's headers and
    // total timeout only. On a failing status it becomes empty text without a report line.
    Text page(const Text& url, PageCharset charset, int method = 0, const Text& form = {}) {
        if (charset != PageCharset::Declared)
            return pageText(fetch(url, method, form), charset);
        WinHttpRequest request;
        request.url = url;
        request.method = method;
        request.postText = form;
        request.headers = site_.manners.headers;
        request.totalTimeoutMs = settings_.net.totalTimeoutMs;
        Text text = textFromBytes(fetchPageWinHttp(request));
        return isSuccessStatus(request.statusCode) ? text : Text{};
    }

    void line(const std::string& text) { report_ += text + "\n"; }

    // Without a failure record the steps had nothing to start from. With one, the line names the
    // step number and name that stopped and shows the start of the text that step was given.
    void nothing(const std::string& what, const std::optional<StepFailure>& failure) {
        if (!failure) {
            line(what + ": nothing (the text it starts from is empty)");
            return;
        }
        line(what + ": nothing: step " + std::to_string(failure->step) + " (" + failure->name +
             ") found nothing in: " + start(failure->input));
    }

    // Runs one list of steps and reports its result; the text, or nothing when it stopped.
    std::optional<Text> steps(const std::string& what, const Steps& list, Text text,
                              StepContext& context) {
        std::optional<StepFailure> failure;
        std::optional<Text> out = runStepsTraced(list, std::move(text), context, failure);
        // An empty result is reported like a stop but still returned as empty text. Callers using
        // value_or see empty text either way, while run() can tell a stop (nullopt) from an empty
        // book.
        if (!out || out->empty()) {
            nothing(what, failure);
        } else {
            line(what + ": " + start(*out));
        }
        return out;
    }

    // Tries the rules in order and returns the first non-empty result. Each rule starts from its
    // source (hit, cover, otherwise book), and a null source gives empty text. A rule with fetch
    // steps first cuts an address from that text and reads that page instead. One failure record
    // is shared by all the rules, so the report shows whatever the last rule left in it.
    Text field(const std::string& what, const FieldRules& rules, const FieldSources& sources,
               StepContext& context) {
        std::optional<StepFailure> failure;
        for (const FieldRule& rule : rules) {
            const Text* source = rule.from == FieldSource::Hit     ? sources.hit
                                 : rule.from == FieldSource::Cover ? sources.cover
                                                                   : sources.book;
            Text text = source ? *source : Text{};
            if (!rule.fetch.empty()) {
                const Text url = cutText(rule.fetch, std::move(text), context);
                line("  " + what + " reads " + utf8(url));
                text = page(url, rule.fetchCharset);
            }
            std::optional<Text> out = runStepsTraced(rule.steps, std::move(text), context, failure);
            if (out && !out->empty()) {
                line(what + ": " + start(*out));
                return *out;
            }
        }
        nothing(what, failure);
        return {};
    }

    bool chapters(const Text& bookUrl, StepValues& values);

    const AppSettings& settings_;
    const SiteDefinition& site_;
    std::string& report_;
    CookieJar cookies_;
};

// Returns false when there is no hit and the site stops, when the book steps stop, or when no book
// address is cut. A link site succeeds as soon as it has an address.
bool Trial::run(const Text& title) {
    StepValues values = siteStepValues(site_, settings_.sites, settings_.marks);
    line("site: " + site_.id + " (" + utf8(site_.label) + "), from " + site_.origin);
    const Text url = searchAddress(site_, values, title);
    const Text form = site_.search.method == 1 ? searchForm(site_, values) : Text{};
    line(std::string("search: ") + (site_.search.method == 1 ? "POST " : "GET ") + utf8(url) +
         (form.empty() ? "" : " with " + utf8(form)));
    Text searchPage = page(url, site_.search.charset, site_.search.method, form);
    line("search page: " + std::to_string(searchPage.size()) + " bytes");
    // The context's page address starts as the search address and becomes the hit once the book
    // page is read.
    StepContext context(values, url);
    const Text hit = steps("hit", site_.search.hit, searchPage, context).value_or(Text{});
    Text bookPage = std::move(searchPage);
    if (!hit.empty()) {
        bookPage = page(hit, site_.bookCharset);
        context.setPageUrl(hit);
        line("book page: " + std::to_string(bookPage.size()) + " bytes");
    } else if (site_.search.stopWithoutHit) {
        line("no hit: the search stops here");
        return false;
    } else {
        line("no hit: the search page is read as the book page");
    }
    const std::optional<Text> book = steps("book", site_.book, std::move(bookPage), context);
    if (!book) {
        line("the book steps stopped: the site gives no book");
        return false;
    }
    // Cover stays null until the cover field is cut, so only the book address rules, cut after it,
    // can start from the cover.
    FieldSources sources{&*book, &hit, nullptr};
    field("name", site_.bookName, sources, context);
    field("author", site_.author, sources, context);
    field("latest chapter", site_.latestChapter, sources, context);
    field("introduction", site_.introduction, sources, context);
    const Text cover = field("cover", site_.cover, sources, context);
    sources.cover = &cover;
    const Text bookUrl = field("book address", site_.bookUrl, sources, context);
    if (bookUrl.empty())
        return false;
    if (site_.kind == SiteKind::Link) {
        line("download: the browser opens the book address");
        return true;
    }
    return chapters(bookUrl, values);
}

// values["book"] is set before any context here is made, so the index and chapter steps can use
// the book address.
bool Trial::chapters(const Text& bookUrl, StepValues& values) {
    values["book"] = bookUrl;
    const Text indexPage = page(bookUrl, site_.index.charset, site_.index.method);
    line(std::string("index: ") + (site_.index.method == 1 ? "POST " : "GET ") + utf8(bookUrl) +
         ", " + std::to_string(indexPage.size()) + " bytes");
    // The section result is only checked for emptiness; the whole index page is what goes to
    // chaptersFromIndex.
    if (!site_.index.section.empty()) {
        StepContext context(values, bookUrl);
        if (steps("index section", site_.index.section, indexPage, context).value_or("").empty())
            return false;
    }
    const std::vector<Chapter> chapters =
        chaptersFromIndex(site_, indexPage, bookUrl, settings_.sites, bookUrl);
    const std::size_t count = chapters.size();
    line("chapters on the first index page: " + std::to_string(count));
    if (count == 0)
        return false;
    line("  first: " + utf8(chapters.front().title) + " " + utf8(chapters.front().url));
    line("  last: " + utf8(chapters.back().title) + " " + utf8(chapters.back().url));

    const Text& chapterUrl = chapters.front().url;
    const Text chapterPage = page(chapterUrl, site_.content.charset);
    line("chapter 1: " + utf8(chapterUrl) + ", " + std::to_string(chapterPage.size()) + " bytes");
    StepContext context(values, chapterUrl);
    const std::optional<Text> cut = steps("chapter text", site_.content.cut, chapterPage, context);
    if (!cut || cut->empty())
        return false;
    const Text clean = cleanChapterText(*cut, site_, settings_.sites, settings_.marks);
    line("chapter 1 after cleaning, first lines:");
    std::size_t from = 0;
    // Blank lines are skipped without counting. from moves past each newline, so the loop also
    // ends at the end of the text when fewer lines exist.
    for (int shown = 0; shown < kChapterLines && from < clean.size();) {
        std::size_t end = clean.find('\n', from);
        if (end == Text::npos)
            end = clean.size();
        const Text piece = trimBlanks(removeText(clean.substr(from, end - from), "\r"));
        if (!piece.empty()) {
            line("  " + start(piece));
            ++shown;
        }
        from = end + 1;
    }
    return !clean.empty();
}

}  // namespace

// Enabled sites are numbered in catalogue order; disabled ones show "-" and use no number, so
// enabled, disabled, enabled print 1, -, 2. Catalogue errors follow, one line each.
std::string siteListing(const AppSettings& settings) {
    std::string out;
    int number = 0;
    for (const SiteDefinition& site : siteCatalogueOf(settings).sites) {
        const std::string place = site.enabled ? std::to_string(++number) : "-";
        const Text base = siteBaseUrl(site, settings.sites);
        out += place + "\t" + site.id + "\t" + gbkToUtf8(site.label) + "\t" +
               (site.enabled ? "" : "off, ") + (site.kind == SiteKind::Link ? "link" : "chapters") +
               "\t" + (base.empty() ? "(no address)" : gbkToUtf8(base)) + "\t" + site.origin + "\n";
    }
    for (const std::string& error : siteCatalogueOf(settings).errors)
        out += "not used: " + error + "\n";
    return out;
}

// A new Trial on each call, so no cookies carry over from an earlier trial.
bool trySite(const AppSettings& settings, const SiteDefinition& site, const Text& title,
             std::string& report) {
    return Trial(settings, site, report).run(title);
}

}  // namespace pel
