// The chapter table cut out of a site's chapter index page by its definition: a pure function
// of the page text.
#pragma once

#include "core/app_state.h"
#include "sites/site_definition.h"

namespace pel {

// The table of one index page of `site`: titles and chapter addresses in page order (made
// whole by the definition's chapter_url steps against the book address or the site's host),
// texts still empty. `pageUrl` is the page's own address, against which links resolve.
ChapterTable chapterTableFromIndex(const SiteDefinition& site, const Text& indexPage,
                                   const Text& bookUrl, const SiteTable& sites,
                                   const Text& pageUrl = {});

// The same for the built-in site of number `site` (1..6).
ChapterTable chapterTableFromIndex(int site, const Text& indexPage, const Text& bookUrl,
                                   const SiteTable& sites);

}  // namespace pel
