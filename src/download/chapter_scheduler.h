// Chapter workers under a cap, the progress display and the saved book.
#pragma once

#include <string>
#include <string_view>

#include "core/app_state.h"

namespace pel {

void chapterLauncher(AppState& app, int);
void chapterWorker(AppState& app, int chapter);
void saveBook(AppState& app);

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
