// The formats a downloaded book can be saved in, and their names in the site file, on the
// command line and in the window's settings.
#pragma once

#include <optional>
#include <string_view>

namespace pel {

enum class BookFormat { GbkText, Utf8Text, Epub };

inline constexpr BookFormat kDefaultBookFormat = BookFormat::GbkText;

// "txt", "utf8" and "epub" (exactly, in lower case); nullopt for anything else.
std::optional<BookFormat> parseBookFormat(std::string_view name);
// The name parseBookFormat reads back.
std::string_view bookFormatName(BookFormat format);
// ".txt" for both texts, ".epub" for EPUB.
std::string_view bookFileExtension(BookFormat format);
// What to tell a user who gave a name parseBookFormat does not know (UTF-8, one line).
std::string_view bookFormatChoices();

}  // namespace pel
