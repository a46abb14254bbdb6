// One chapter page turned into the chapter's plain text.
#pragma once

#include <string>

#include "core/app_state.h"
#include "download/download_job.h"
#include "sites/site_definition.h"

namespace pel {

// The removals every site shares, then the site's own cleaning steps, on a chapter's cut.
Text cleanChapterText(Text cut, const SiteDefinition& site, const SiteTable& sites,
                      const Watermarks& marks);
// The same for the built-in site of number `site` (1..6).
Text cleanChapterText(Text cut, int site, const Watermarks& marks);
// Everything besides the page that a chapter's record in this download is made by: the version
// of the cutting and cleaning code, the job's site (its id and its definition) and content
// markers, and the watermark values. A record kept from a download under other rules is not
// this one's.
std::string chapterRules(const AppState& app, const DownloadJob& job);
// Fetch, cut by the job's site's content steps (over its further pages, when it names them),
// clean. Retried when the cut comes back empty or the page is over maxChapterPageBytes, waiting
// as a 429 or 503 asks within the site's bound; empty, and counted in the job's emptyChapters,
// when every attempt failed. Each request keeps the job's gap between requests.
Text cleanChapter(AppState& app, DownloadJob& job, const Text& chapterUrl);

}  // namespace pel
