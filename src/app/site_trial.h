// The rule tester, without a window: one site's search for a title and the steps after it,
// printed step by step, so that a user can fix a definition against the real site.
#pragma once

#include <string>

#include "core/app_state.h"
#include "sites/site_definition.h"

namespace pel {

// Every site of the settings, one line each: number, id, name, state and where the
// definition came from (UTF-8).
std::string siteListing(const AppSettings& settings);

// Runs the search for `title` (GBK) on `site` and, for a site with chapters, reads the index
// and the first chapter; writes the report (UTF-8) to `report`. True when the site gave a
// book, and for a site with chapters an index and a first chapter that are not empty.
bool trySite(const AppSettings& settings, const SiteDefinition& site, const Text& title,
             std::string& report);

}  // namespace pel
