/*
 * Helpers the book writer tests share: writing a demo book through the writer interface, reading
 * files and folders back, and unpacking an EPUB with libzip. writeBook drives a writer in its
 * required order (begin, each chapter, finish) and returns only the finish result. readZip gives
 * every archive entry in archive order, and findEntry looks one up by name. Read problems are
 * reported as non-fatal gtest failures, so a test keeps running and its later checks still report.
 */
#include "book_test_support.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pel::testing {

// The site is fixed and the address is built from the book id alone, so two calls for one demo
// book give equal details.
BookDetails detailsOf(const demo::DemoBook& book) {
    BookDetails details;
    details.title = book.name;
    details.author = book.author;
    details.introduction = book.introduction;
    details.site = "3";
    details.bookUrl = "http://127.0.0.1:8080/book/" + book.id + "/";
    return details;
}

BookSaveResult writeBook(BookFormat format, const std::filesystem::path& target,
                         const BookDetails& details, const std::vector<demo::DemoChapter>& chapters,
                         FileCalls calls) {
    // Results of begin and addChapter are not checked here; a failure from either is expected to
    // show up in the result of finish.
    std::unique_ptr<BookWriter> writer = makeBookWriter(format, target, std::move(calls));
    writer->begin(details);
    for (const demo::DemoChapter& chapter : chapters)
        writer->addChapter(chapter.title, chapter.body);
    return writer->finish();
}

std::string readWholeFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs as written, which the byte-for-byte comparisons depend on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<ZipEntry> readZip(const std::filesystem::path& path) {
    std::vector<ZipEntry> entries;
    int error = 0;
    // ZIP_CHECKCONS asks libzip to check the archive's consistency, so a malformed archive fails
    // here rather than reading back quietly.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " as a ZIP archive: error " << error;
        // An unopenable archive yields an empty list; callers that index entries should assert it
        // is non-empty first.
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        ZipEntry entry;
        entry.name = stat.name;
        // True only for the store method, that is, uncompressed.
        entry.stored = stat.comp_method == ZIP_CM_STORE;
        entry.bytes.resize(stat.size);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // A short read counts as a failure, the same as an entry that cannot be opened.
        if (file == nullptr ||
            zip_fread(file, entry.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            ADD_FAILURE() << "cannot read " << entry.name;
        if (file != nullptr)
            zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    // The archive was opened read-only, so it is closed without writing anything.
    zip_discard(archive);
    return entries;
}

// Returns the first entry with that exact name, or nullptr when there is none.
const ZipEntry* findEntry(const std::vector<ZipEntry>& entries, const std::string& name) {
    for (const ZipEntry& entry : entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

}  // namespace pel::testing
