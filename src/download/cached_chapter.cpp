/*
 * Packs a chapter's title and text into one record behind a four-byte little-endian title length,
 * and unpacks it again; both unpack overloads share one length check.
 */
#include "download/cached_chapter.h"

#include <cstdint>

namespace pel {

Text packChapter(const CachedChapter& chapter) {
    Text out;
    out.reserve(4 + chapter.title.size() + chapter.text.size());
    const std::uint32_t length = static_cast<std::uint32_t>(chapter.title.size());
    // Lowest byte first: a title of 2 characters gives the bytes 2, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    out += chapter.title;
    out += chapter.text;
    return out;
}

namespace {

// The title's length from a record's first four bytes; nullopt when the record cannot hold it.
std::optional<std::size_t> titleLength(const Text& record) {
    if (record.size() < 4)
        return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[i])) << (8 * i);
    // The size is at least 4 here, so the subtraction cannot wrap; a length of exactly size - 4
    // leaves an empty text.
    if (length > record.size() - 4)
        return std::nullopt;
    return length;
}

}  // namespace

std::optional<CachedChapter> unpackChapter(const Text& record) {
    const std::optional<std::size_t> length = titleLength(record);
    if (!length)
        return std::nullopt;
    return CachedChapter{record.substr(4, *length), record.substr(4 + *length)};
}

std::optional<CachedChapter> unpackChapter(Text&& record) {
    const std::optional<std::size_t> length = titleLength(record);
    if (!length)
        return std::nullopt;
    // Braced initialisers run left to right, so the title is copied out before the record is moved
    // into the text.
    CachedChapter chapter{record.substr(4, *length), std::move(record)};
    chapter.text.erase(0, 4 + *length);
    return chapter;
}

}  // namespace pel
