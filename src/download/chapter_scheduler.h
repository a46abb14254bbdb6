// Chapter workers that live for the download, the progress display, the saved book and the one
// place where every download ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "download/download_job.h"

namespace pel {

// Fetches the job's pending chapters on at most maxInFlight workers, each taking the next
// chapter in index order until none is left; the worker that finishes the last chapter saves
// the book. A worker that cannot be made leaves its share to the others; when none can be
// made the download ends with "下载启动失败". With nothing pending the book is saved here.
// Called once the chapter list and the cached records are in place.
void runChapterWorkers(AppState& app, const std::shared_ptr<DownloadJob>& job);

// Completes the book file (its chapters went to it as they were done) and opens its folder;
// the banner text that says how it went. Runs once per download, after every chapter is done.
Text saveBook(AppState& app, DownloadJob& job);

// The job's site as the chapter cache and the book name it.
std::string jobSiteId(const AppState& app, const DownloadJob& job);

// The end of a download, whatever ended it: shows `banner` (none when empty), holds the
// cache to its cap and lets the next press start a download. Only the first call for a job
// does anything.
void endDownload(AppState& app, DownloadJob& job, const Text& banner);

// "done/ count/ 线程：in flight" in the status label.
void showProgress(AppState& app, const DownloadJob& job, int done);

// trunc(done / count * 273) in double precision.
int progressFillWidth(int done, int count);
// The text a chapter is saved with: the cleaned text with every occurrence of the title
// removed (the book writers put the title in front of it).
Text chapterTextWithoutTitle(const Text& title, const Text& cleanedText);
// The saved book's file name, in UTF-8 and without its extension: name and author joined by
// "-", with "/", | \ : < > " * and control characters removed after decoding. Never empty or
// dots alone (the book's id from its address stands in, or "未命名"), and cut at a character
// boundary so that with the extension it fits the 255 bytes a file name may have.
std::string bookFileName(const Text& name, const Text& author, const Text& bookUrl,
                         std::string_view extension = ".txt");

}  // namespace pel
