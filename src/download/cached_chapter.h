// A chapter as the chapter cache keeps it: its title as the index gave it and its cleaned
// text without the title, packed into one record, so that a book of any format can be written
// from the cache.
#pragma once

#include <optional>

#include "text/text.h"

namespace pel {

struct CachedChapter {
    Text title;
    Text text;
};

// The title's length (4 bytes, little endian), the title, the text.
Text packChapter(const CachedChapter& chapter);
// nullopt when the record is too short for what its length says.
std::optional<CachedChapter> unpackChapter(const Text& record);
// The same, the text keeping the record's own memory.
std::optional<CachedChapter> unpackChapter(Text&& record);

}  // namespace pel
