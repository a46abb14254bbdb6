// One chapter page turned into the chapter's plain text.
#pragma once

#include "core/app_state.h"
#include "download/download_job.h"

namespace pel {

// The removals applied to the cut between the content markers, for one site.
Text cleanChapterText(Text cut, int site, const Watermarks& marks);
// Fetch, cut between the job's markers, clean. Retried when the cut comes back empty or the
// page is over maxChapterPageBytes; empty, and counted in the job's emptyChapters, when every
// attempt failed. Each request keeps the job's gap between requests.
Text cleanChapter(AppState& app, DownloadJob& job, const Text& chapterUrl);

}  // namespace pel
