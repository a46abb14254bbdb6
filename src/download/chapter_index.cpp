/*
 * Turns one chapter index page into Chapter entries: the site's index steps, run with the site's
 * step values plus the book address, yield address and title pairs that are moved into chapters
 * whose text stays empty. A site of another kind gives an empty list, and so does a number the
 * built-in overload does not know.
 */
#include "download/chapter_index.h"

#include <utility>

#include "sites/site_engine.h"

namespace pel {

std::vector<Chapter> chaptersFromIndex(const SiteDefinition& site, const Text& indexPage,
                                       const Text& bookUrl, const SiteTable& sites,
                                       const Text& pageUrl) {
    std::vector<Chapter> chapters;
    if (site.kind != SiteKind::Chapters)
        return chapters;
    // The index's steps name the site's address and the book's, never a watermark.
    StepValues values = siteStepValues(site, sites, Watermarks{});
    values["book"] = bookUrl;
    // Links resolve against the page's own address; when none is given, the book address stands
    // in.
    StepContext context(values, pageUrl.empty() ? bookUrl : pageUrl);
    std::vector<std::pair<Text, Text>> entries = indexEntries(site, indexPage, context);
    chapters.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        chapters[i].url = std::move(entries[i].first);
        chapters[i].title = std::move(entries[i].second);
    }
    return chapters;
}

std::vector<Chapter> chaptersFromIndex(int site, const Text& indexPage, const Text& bookUrl,
                                       const SiteTable& sites) {
    const SiteDefinition* definition = builtInSite(site);
    if (!definition)
        return {};
    return chaptersFromIndex(*definition, indexPage, bookUrl, sites);
}

}  // namespace pel
