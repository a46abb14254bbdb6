#include "book/book_writer.h"

#include "book/epub_writer.h"
#include "book/text_book_writer.h"

namespace pel {

std::optional<BookFormat> parseBookFormat(std::string_view name) {
    if (name == "txt")
        return BookFormat::GbkText;
    if (name == "utf8")
        return BookFormat::Utf8Text;
    if (name == "epub")
        return BookFormat::Epub;
    return std::nullopt;
}

std::string_view bookFormatName(BookFormat format) {
    switch (format) {
        case BookFormat::Utf8Text:
            return "utf8";
        case BookFormat::Epub:
            return "epub";
        case BookFormat::GbkText:
            break;
    }
    return "txt";
}

std::string_view bookFileExtension(BookFormat format) {
    return format == BookFormat::Epub ? ".epub" : ".txt";
}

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
