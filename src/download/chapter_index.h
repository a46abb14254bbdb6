// The chapter list cut out of the chapter index page of sites 2..6, by the rules of the site's
// row: a pure function of the page text.
#pragma once

#include <vector>

#include "core/app_state.h"
#include "download/download_job.h"

namespace pel {

// The chapters of the index page of `site`: titles and addresses in page order (the addresses
// made whole against the book address or the site's host), records still empty.
std::vector<Chapter> chaptersFromIndex(int site, const Text& indexPage, const Text& bookUrl,
                                       const SiteTable& sites);

}  // namespace pel
