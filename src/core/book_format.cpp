/*
 * Maps BookFormat to and from the names used in the site file, on the command line and in
 * settings, and gives each format its file extension. Each of the three names reads back as the
 * format it came from.
 */
#include "core/book_format.h"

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
    // GbkText leaves the switch and shares this return, so any value the switch does not name is
    // also called "txt".
    return "txt";
}

std::string_view bookFileExtension(BookFormat format) {
    return format == BookFormat::Epub ? ".epub" : ".txt";
}

std::string_view bookFormatChoices() {
    return "txt (GBK text), utf8 (UTF-8 text) or epub";
}

}  // namespace pel
