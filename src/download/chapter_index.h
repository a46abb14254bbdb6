// The chapter list cut out of a site's chapter index page by its definition: a pure function
// of the page text.
#pragma once

#include <vector>

#include "core/app_state.h"
#include "download/download_job.h"
#include "sites/site_definition.h"

namespace pel {

// The chapters of one index page of `site`: titles and addresses in page order (made whole by
// the definition's chapter_url steps against the book address or the site's host), records
// still empty. `pageUrl` is the page's own address, against which links resolve.
std::vector<Chapter> chaptersFromIndex(const SiteDefinition& site, const Text& indexPage,
                                       const Text& bookUrl, const SiteTable& sites,
                                       const Text& pageUrl = {});

// The same for the built-in site of number `site` (1..6).
std::vector<Chapter> chaptersFromIndex(int site, const Text& indexPage, const Text& bookUrl,
                                       const SiteTable& sites);

}  // namespace pel
