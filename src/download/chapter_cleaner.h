// One chapter page turned into the chapter's plain text.
#pragma once

#include <string>

#include "core/app_state.h"
#include "sites/site_definition.h"

namespace pel {

// The removals every site shares, then the site's own cleaning steps, on a chapter's cut.
Text cleanChapterText(Text cut, const SiteDefinition& site, const SiteTable& sites,
                      const Watermarks& marks);
// The same for the built-in site of number `site` (1..6).
Text cleanChapterText(Text cut, int site, const Watermarks& marks);
// Everything besides the page that a chapter's record in this download is made by: the version
// of the cutting and cleaning code, the download's site (its id and its definition) and content
// markers, and the watermark values. A record kept from a download under other rules is not
// this one's.
std::string chapterRules(const AppState& app);
// Fetch, cut by the download site's content steps (over its further pages, when it names
// them), clean. Retried when the cut comes back empty or
// the page is over maxChapterPageBytes; empty, and counted in emptyChapters, when every
// attempt failed.
Text cleanChapter(AppState& app, const Text& chapterUrl);

}  // namespace pel
