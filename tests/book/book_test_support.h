// Shared by the book writer tests: writing a demo book in a format, reading files back, and
// reading the entries of an EPUB.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "book/book_writer.h"
#include "demo/demo_catalogue.h"

namespace pel::testing {

BookDetails detailsOf(const demo::DemoBook& book);
// Writes the book (its chapters as the cleaning gives them) to `target`.
BookSaveResult writeBook(BookFormat format, const std::filesystem::path& target,
                         const BookDetails& details, const std::vector<demo::DemoChapter>& chapters,
                         FileCalls calls = {});
std::string readWholeFile(const std::filesystem::path& path);
// The names of the folder's entries, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool stored = false;  // not compressed
};
// Every entry of the archive in its order; fails the test when it cannot be read.
std::vector<ZipEntry> readZip(const std::filesystem::path& path);
const ZipEntry* findEntry(const std::vector<ZipEntry>& entries, const std::string& name);

}  // namespace pel::testing
