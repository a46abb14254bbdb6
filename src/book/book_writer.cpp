/*
 * Maps a book format to its writer and passes the target and file calls on; GbkText, and any value
 * the switch does not name, falls through to a GBK text writer.
 */
#include "book/book_writer.h"

#include "book/epub_writer.h"
#include "book/text_book_writer.h"

namespace pel {

std::unique_ptr<BookWriter> makeBookWriter(BookFormat format, const std::filesystem::path& target,
                                           FileCalls calls) {
    switch (format) {
        case BookFormat::Utf8Text:
            return std::make_unique<TextBookWriter>(TextBookWriter::Encoding::Utf8, target,
                                                    std::move(calls));
        case BookFormat::Epub:
            return std::make_unique<EpubWriter>(target, std::move(calls));
        case BookFormat::GbkText:
            break;
    }
    return std::make_unique<TextBookWriter>(TextBookWriter::Encoding::Gbk, target,
                                            std::move(calls));
}

}  // namespace pel
