#include "download/chapter_index.h"

#include "sites/site_engine.h"

namespace pel {

ChapterTable chapterTableFromIndex(const SiteDefinition& site, const Text& indexPage,
                                   const Text& bookUrl, const SiteTable& sites,
                                   const Text& pageUrl) {
    ChapterTable table;
    if (site.kind != SiteKind::Chapters)
        return table;
    // The index's steps name the site's address and the book's, never a watermark.
    StepValues values = siteStepValues(site, sites, Watermarks{});
    values["book"] = bookUrl;
    StepContext context(values, pageUrl.empty() ? bookUrl : pageUrl);
    std::vector<std::pair<Text, Text>> entries = indexEntries(site, indexPage, context);
    table.chapterUrls.reserve(entries.size());
    table.chapterTitles.reserve(entries.size());
    for (auto& [url, title] : entries) {
        table.chapterUrls.push_back(std::move(url));
        table.chapterTitles.push_back(std::move(title));
    }
    table.chapterTexts.resize(entries.size());
    return table;
}

ChapterTable chapterTableFromIndex(int site, const Text& indexPage, const Text& bookUrl,
                                   const SiteTable& sites) {
    const SiteDefinition* definition = builtInSite(site);
    if (!definition)
        return {};
    return chapterTableFromIndex(*definition, indexPage, bookUrl, sites);
}

}  // namespace pel
