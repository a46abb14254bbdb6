// The download button: a link site opens its book's link, a chapter site starts a chapter
// download.
#pragma once

#include <memory>

#include "core/app_state.h"
#include "download/download_job.h"

namespace pel {

void startDownload(AppState& app);
// Fetches the job's chapter index (over its further pages, when the site names them) and fills
// its chapter list and content markers.
void loadChapterIndex(AppState& app, DownloadJob& job);
// The download's first thread: loads the index while the book's cached chapters are read, puts
// those in place, then hands the rest to the chapter workers; or, when the index yields no
// chapter, says so and ends the download.
void runChapterDownload(AppState& app, const std::shared_ptr<DownloadJob>& job);

}  // namespace pel
