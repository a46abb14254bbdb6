/*
 * Computes SHA-1 in plain code and uses it for a name-based version 5 UUID of a site and a book
 * address. bookIdentifier hashes the namespace bytes, the site, a newline and the address. It then
 * sets the version and variant bits and writes the first 16 digest bytes as lower-case hex in
 * 8-4-4-4-12 groups.
 */
#include "book/book_identifier.h"

#include <cstdio>

namespace pel {

namespace {

// bits must be between 1 and 31; the callers here pass 1, 5 and 30.
std::uint32_t rotateLeft(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // The message, a 1 bit, zeros up to 56 bytes mod 64, then the bit length big-endian.
    std::string message(bytes);
    const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
    // 0x80 is the single 1 bit followed by seven zero bits.
    message += static_cast<char>(0x80);
    // The eight length bytes must end a 64-byte block. Example: 3 bytes give 3 + 1 + 52 zeros + 8
    // = 64. 56 bytes need a second block: 57 + 63 zeros + 8 = 128.
    while (message.size() % 64 != 56)
        message += '\0';
    for (int shift = 56; shift >= 0; shift -= 8)
        message += static_cast<char>((bitLength >> shift) & 0xFF);

    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        // Each block is read as 16 big-endian 32-bit words, which are then expanded to 80.
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int b = 0; b < 4; ++b)
                w[i] = (w[i] << 8) | static_cast<std::uint8_t>(message[block + i * 4 + b]);
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f;
            std::uint32_t k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        // Each block's result is added to the running state, so the blocks chain in order.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string bookIdentifier(std::string_view site, std::string_view bookUrl) {
    // The URL namespace of RFC 4122, 6ba7b811-9dad-11d1-80b4-00c04fd430c8.
    static constexpr unsigned char kUrlNamespace[16] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad,
                                                        0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0,
                                                        0x4f, 0xd4, 0x30, 0xc8};
    std::string name(reinterpret_cast<const char*>(kUrlNamespace), sizeof kUrlNamespace);
    // The site first and a separator no address holds, so that no two pairs give one name.
    name.append(site);
    name += '\n';
    name.append(bookUrl);
    std::array<std::uint8_t, 20> digest = sha1(name);
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out = "urn:uuid:";
    // Only the first 16 of the 20 digest bytes go into the UUID.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

}  // namespace pel
