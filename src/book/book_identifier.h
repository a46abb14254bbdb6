// A book's identifier, the same every time the same book is saved: a name-based UUID
// (version 5, SHA-1, URL namespace) of the site and the book's address.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pel {

// The SHA-1 digest of the bytes.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

// "urn:uuid:" and the UUID in lower-case hex, e.g. "urn:uuid:2ed6657d-e927-568b-95e1-...".
std::string bookIdentifier(std::string_view site, std::string_view bookUrl);

}  // namespace pel
