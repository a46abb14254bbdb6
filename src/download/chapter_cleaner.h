// One chapter page turned into the chapter's plain text.
#pragma once

#include <string>

#include "core/app_state.h"

namespace pel {

// The removals applied to the cut between the content markers, for one site.
Text cleanChapterText(Text cut, int site, const Watermarks& marks);
// Everything besides the page that a chapter's record in this download is made by: the version
// of the cutting and cleaning code, the download's site and content markers, and the
// watermark values. A record kept from a download under other rules is not this one's.
std::string chapterRules(const AppState& app);
// Fetch, cut between the download's markers, clean. Retried when the cut comes back empty or
// the page is over maxChapterPageBytes; empty, and counted in emptyChapters, when every
// attempt failed.
Text cleanChapter(AppState& app, const Text& chapterUrl);

}  // namespace pel
