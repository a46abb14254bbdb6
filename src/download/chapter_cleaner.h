// One chapter page turned into the chapter's plain text.
#pragma once

#include <string>

#include "core/app_state.h"
#include "download/download_job.h"

namespace pel {

// The removals applied to the cut between the content markers, for one site.
Text cleanChapterText(Text cut, int site, const Watermarks& marks);
// Everything besides the page that a chapter's record in this download is made by: the version
// of the cutting and cleaning code, the job's site and content markers, and the watermark
// values. A record kept from a download under other rules is not this one's.
std::string chapterRules(const AppState& app, const DownloadJob& job);
// Fetch, cut between the job's markers, clean. Retried when the cut comes back empty or the
// page is over maxChapterPageBytes; empty, and counted in the job's emptyChapters, when every
// attempt failed. Each request keeps the job's gap between requests.
Text cleanChapter(AppState& app, DownloadJob& job, const Text& chapterUrl);

}  // namespace pel
