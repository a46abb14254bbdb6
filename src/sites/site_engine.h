// The engine that runs site definitions: the values a site's steps name, the page charsets,
// the search address, the hit, the book text, the slot's fields, the chapter index and the
// chapter's cleaning. The workers of search and download fetch the pages and call these; no
// code outside the engine asks which site it is running.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "sites/site_catalogue.h"

namespace pel {

// The sites of the settings (the built-in ones when the settings name none).
const SiteCatalogue& siteCatalogueOf(const AppSettings& settings);
// The enabled sites in order; the site number of a slot, a thumbnail and a download is its
// place in this list, from 1.
std::vector<const SiteDefinition*> enabledSites(const AppSettings& settings);
// The enabled site of number `site` (1-based), or nullptr.
const SiteDefinition* siteByNumber(const AppSettings& settings, int site);
// The built-in site of number `site`, whatever the settings say (the fixed rows of the
// tests and the fuzzers), or nullptr.
const SiteDefinition* builtInSite(int site);

// The site's base address and domain marker: its own, or its entry of the site table.
Text siteBaseUrl(const SiteDefinition& site, const SiteTable& table);
Text siteDomainMarker(const SiteDefinition& site, const SiteTable& table);

// The values ${...} names for the site: base, domain, host and the watermarks.
StepValues siteStepValues(const SiteDefinition& site, const SiteTable& table,
                          const Watermarks& marks);

// A page's bytes as the GBK text the steps read (up to the first zero byte).
Text pageText(std::string_view bytes, PageCharset charset);

// The search request's address and, for a POST, its body.
Text searchAddress(const SiteDefinition& site, StepValues& values, const Text& keyword);
Text searchForm(const SiteDefinition& site, const StepValues& values);

// Fetches a page for a field that reads one (GBK text, empty on failure).
using FieldFetcher = std::function<Text(const Text& url, PageCharset charset)>;

// What a field's steps may start from.
struct FieldSources {
    const Text* book = nullptr;
    const Text* hit = nullptr;
    const Text* cover = nullptr;
};

// The first of the field's rules that gives a text that is not empty; empty when none does.
Text cutField(const FieldRules& rules, const FieldSources& sources, StepContext& context,
              const FieldFetcher& fetch);

// The chapters of one index page: (address, title) in page order, the addresses made whole by
// the index's chapter_url steps (${book} is the book address).
std::vector<std::pair<Text, Text>> indexEntries(const SiteDefinition& site, const Text& page,
                                                StepContext& context);

// The removals every site's chapter text goes through, then the site's own cleaning steps.
Text cleanChapterWith(const SiteDefinition& site, Text cut, const Watermarks& marks,
                      StepContext& context);

}  // namespace pel
