// One interface for every format a downloaded book is saved in, so that the save itself does
// not know which one it writes: begin with the book's details, add the chapters in order,
// finish. Each writer streams: a chapter goes to disk when it is added (or with the block it
// is gathered in), and the file at the target is replaced only by a whole new book.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/book_format.h"
#include "core/file_write.h"
#include "text/text.h"

namespace pel {

// What a book says about itself. Texts are GBK, as the pages gave them.
struct BookDetails {
    Text title;
    Text author;
    Text introduction;
    Text site;     // which site the book came from, part of the book's identity
    Text bookUrl;  // the book's address
    Bytes cover;   // the cover picture as fetched; empty when the site has none
    std::chrono::system_clock::time_point modified = std::chrono::system_clock::now();
};

// The outcome of a save: on failure, what failed, for a person to read (UTF-8).
struct BookSaveResult {
    bool ok = false;
    std::string failure;
};

class BookWriter {
  public:
    virtual ~BookWriter() = default;

    // Called once, before the first chapter. False when the book cannot be written at all
    // (no new file can be made beside the target, or something other than a file is there);
    // finish() then says why.
    virtual bool begin(const BookDetails& details) = 0;
    // One chapter, in book order: its title and its cleaned text with the title taken out
    // (GBK, lines ended by CR LF as the cleaning leaves them). An empty text is a chapter
    // that could not be fetched. False once the writer has failed; later chapters are then
    // ignored and finish() reports the failure.
    virtual bool addChapter(const Text& title, const Text& text) = 0;
    // Completes the book and puts it in place of any earlier file at the target. A writer
    // destroyed without finish() leaves the target as it was and no temporary file behind.
    virtual BookSaveResult finish() = 0;
};

// The writer for the format, writing the book to `target`.
std::unique_ptr<BookWriter> makeBookWriter(BookFormat format, const std::filesystem::path& target,
                                           FileCalls calls = {});

}  // namespace pel
