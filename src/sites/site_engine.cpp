#include "sites/site_engine.h"

#include <unordered_set>

#include "net/url_parts.h"
#include "sites/html_xpath.h"
#include "sites/watermark_texts.h"
#include "text/encoding.h"
#include "text/regex_object.h"

namespace pel {

const SiteCatalogue& siteCatalogueOf(const AppSettings& settings) {
    static const SiteCatalogue builtIn = builtInCatalogue();
    return settings.siteCatalogue ? *settings.siteCatalogue : builtIn;
}

std::vector<const SiteDefinition*> enabledSites(const AppSettings& settings) {
    return siteCatalogueOf(settings).enabled();
}

const SiteDefinition* siteByNumber(const AppSettings& settings, int site) {
    const std::vector<const SiteDefinition*> sites = enabledSites(settings);
    if (site < 1 || static_cast<std::size_t>(site) > sites.size())
        return nullptr;
    return sites[static_cast<std::size_t>(site - 1)];
}

const SiteDefinition* builtInSite(int site) {
    static const SiteCatalogue builtIn = builtInCatalogue();
    if (site < 1 || static_cast<std::size_t>(site) > builtIn.sites.size())
        return nullptr;
    return &builtIn.sites[static_cast<std::size_t>(site - 1)];
}

Text siteBaseUrl(const SiteDefinition& site, const SiteTable& table) {
    if (!site.baseUrl.empty() || site.tableEntry < 1 ||
        static_cast<std::size_t>(site.tableEntry) >= table.baseUrl.size())
        return site.baseUrl;
    return table.baseUrl[static_cast<std::size_t>(site.tableEntry)];
}

Text siteDomainMarker(const SiteDefinition& site, const SiteTable& table) {
    if (!site.baseUrl.empty() || site.tableEntry < 1 ||
        static_cast<std::size_t>(site.tableEntry) >= table.domainMarker.size())
        return site.domainMarker;
    return table.domainMarker[static_cast<std::size_t>(site.tableEntry)];
}

StepValues siteStepValues(const SiteDefinition& site, const SiteTable& table,
                          const Watermarks& marks) {
    StepValues values;
    const Text base = siteBaseUrl(site, table);
    values["base"] = base;
    values["domain"] = siteDomainMarker(site, table);
    values["host"] = urlHost(base, true);
    values["mark.xsw_host"] = marks.xswHost;
    values["mark.meike_name"] = marks.meikeName;
    values["mark.meike_host"] = marks.meikeHost;
    values["mark.site3_domain"] = marks.site3Domain;
    const Text fullWidth = fullWidthUpper(marks.site3Domain);
    values["mark.site3_domain_fullwidth"] = fullWidth;
    // Without its first full-width character (two bytes).
    values["mark.site3_domain_fullwidth_tail"] = fullWidth.size() > 2 ? fullWidth.substr(2) : "";
    values["mark.site3_domain_spaced"] = spacedFullWidthDomain(marks.site3Domain);
    values["mark.site4_host"] = marks.site4Host;
    values["mark.site4_mobile_host"] = marks.site4MobileHost;
    values["mark.site4_mobile_host_capitalised"] =
        capitaliseFirstAndLastLetter(marks.site4MobileHost);
    return values;
}

Text pageText(std::string_view bytes, PageCharset charset) {
    if (charset == PageCharset::Utf8)
        return utf8ToGbk(textFromBytes(bytes));
    return textFromBytes(bytes);
}

Text searchAddress(const SiteDefinition& site, StepValues& values, const Text& keyword) {
    values["title"] = keyword;
    values["keyword"] = site.search.keyword == KeywordEncoding::Utf8Percent
                            ? urlEncodeUtf8(keyword)
                            : percentEncodeGbk(keyword);
    StepContext context(values);
    return context.expand(site.search.url);
}

Text searchForm(const SiteDefinition& site, const StepValues& values) {
    StepContext context(values);
    return context.expand(site.search.form);
}

Text cutField(const FieldRules& rules, const FieldSources& sources, StepContext& context,
              const FieldFetcher& fetch) {
    for (const FieldRule& rule : rules) {
        const Text* source = rule.from == FieldSource::Hit     ? sources.hit
                             : rule.from == FieldSource::Cover ? sources.cover
                                                               : sources.book;
        static const Text kNone;
        const Text& input = source ? *source : kNone;
        Text value;
        if (!rule.fetch.empty()) {
            const Text url = cutTextOf(rule.fetch, input, context);
            value = cutText(rule.steps, fetch ? fetch(url, rule.fetchCharset) : Text{}, context);
        } else {
            value = cutTextOf(rule.steps, input, context);
        }
        if (!value.empty())
            return value;
    }
    return {};
}

std::vector<std::pair<Text, Text>> indexEntries(const SiteDefinition& site, const Text& page,
                                                StepContext& context) {
    const IndexRule& rule = site.index;
    // The whole page is read in place; only a section is a text of its own.
    Text section;
    if (!rule.section.empty())
        section = cutTextOf(rule.section, page, context);
    const Text& text = rule.section.empty() ? page : section;
    std::vector<std::pair<Text, Text>> entries;
    if (!rule.pattern.empty()) {
        RegexObject matcher;
        matcher.execute(rule.pattern, text);
        const int count = matcher.matchCount();
        entries.reserve(static_cast<std::size_t>(count));
        for (int i = 1; i <= count; ++i)
            entries.emplace_back(matcher.subMatch(i, rule.linkGroup),
                                 matcher.subMatch(i, rule.titleGroup));
    } else {
        entries = HtmlDocument(text).selectPairs(rule.items, rule.itemLink, rule.itemTitle);
    }
    if (!rule.chapterUrl.empty()) {
        for (auto& [link, title] : entries)
            link = cutText(rule.chapterUrl, std::move(link), context);
    }
    return entries;
}

namespace {

// Deletes every short "&name;" (name under 8 bytes). The matches are those of the text as it
// stood before the step; each removal applies to the current text. A name is removed
// everywhere at its first match, so its later matches have nothing left to remove: each name
// is removed once, which keeps a page of many entities of a few kinds at one pass per kind
// instead of one pass over the whole text per entity. The matcher is this call's own, so a
// hundred workers never share one; it holds a copy of the text, so it is gone before the
// removals make copies of their own.
Text removeShortEntities(Text text) {
    if (findText(text, "&") == -1 || findText(text, ";") == -1)
        return text;
    std::vector<Text> names;
    {
        RegexObject matcher;
        matcher.execute("&(.*?);", text);
        const int count = matcher.matchCount();
        std::unordered_set<Text> seen;
        for (int i = 1; i <= count; ++i) {
            Text name = matcher.subMatch(i, 1);
            if (name.size() < 8 && seen.insert(name).second)
                names.push_back(std::move(name));
        }
    }
    for (const Text& name : names)
        text = removeText(text, "&" + name + ";");
    return text;
}

}  // namespace

Text cleanChapterWith(const SiteDefinition& site, Text text, const Watermarks& marks,
                      StepContext& context) {
    static const Text kXswCredit = gbk("(小说屋 ");
    static const Text kMeikeCredit = gbk(" 美克文学网 ");
    static const Text kChapterEnd = gbk("(本章完)");
    // Every step replaces the text it worked on, so no more than two copies exist at once.
    text = removeText(text, "<p>");
    text = removeText(text, "&nbsp;");
    text = removeText(text, kXswCredit + marks.xswHost + ")");
    text = removeText(text, "&quot;");
    text = removeText(text, "</div>");
    text = removeText(text, "(" + marks.meikeName + kMeikeCredit + marks.meikeHost + ")");
    text = removeText(text, "<script>readx();</script>");
    text = removeText(text, kChapterEnd);
    text = removeShortEntities(std::move(text));
    return cutText(site.content.clean, std::move(text), context);
}

}  // namespace pel
