/*
 * Checks an INI-style settings text and turns it into entries keyed "section/name", or into the
 * first fault found, with a message for the user. scanIniText walks the text line by line,
 * trimming spaces and tabs and skipping comments. It tracks the current section and rejects a
 * repeated section or key, naming the line that first set it. isUtf8 checks each piece before it
 * goes into an entry or a message. valid is set only when the scan reaches the end.
 */
#include "core/ini_text.h"

#include <map>

namespace pel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lineName(int line) {
    return "line " + std::to_string(line);
}

IniScan fault(std::string key, std::string reason) {
    IniScan scan;
    scan.key = std::move(key);
    scan.reason = std::move(reason);
    return scan;
}

}  // namespace

bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        // Leads C0 and C1 are excluded because they can only encode values below 0x80. Overlong
        // three- and four-byte forms are caught after decoding. Example: E2 82 AC decodes to
        // (0x2<<12)|(0x02<<6)|0x2C = 0x20AC, which is accepted.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;  // a continuation byte, an overlong lead or beyond U+10FFFF
        }
        // A sequence cut off by the end of the input is invalid.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // Surrogate values D800 to DFFF are rejected. A value above 10FFFF can only come from an
        // F4 lead with a high second byte.
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

IniScan scanIniText(std::string_view bytes) {
    // A byte order mark at the very start is dropped so that it does not become part of the first
    // line.
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    IniScan scan;
    std::string section;
    std::map<std::string, int> sectionLines;  // section -> the line that opened it
    std::map<std::string, int> keyLines;      // "section/name" -> the line that set it
    int line = 0;
    while (!bytes.empty()) {
        ++line;
        // A line ends at CR, LF or CRLF. A CRLF pair is consumed as one ending, so line numbers
        // stay right.
        const auto end = bytes.find_first_of("\r\n");
        const std::string_view raw = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            bytes = {};
        } else {
            const bool crlf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            bytes.remove_prefix(end + (crlf ? 2 : 1));
        }
        const std::string_view text = trimmed(raw);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            if (!isUtf8(text))
                return fault(lineName(line), "is not UTF-8 text: the file must be saved as UTF-8");
            continue;
        }
        if (text.front() == '[') {
            if (text.back() != ']')
                return fault(lineName(line),
                             "opens a section with \"[\" but does not end in \"]\"");
            // Spaces inside the brackets are trimmed, so [ a ] and [a] name the same section and
            // collide as duplicates.
            const std::string name(trimmed(text.substr(1, text.size() - 2)));
            const std::string shown = "[" + name + "]";
            if (!isUtf8(name))
                return fault(lineName(line), "is not UTF-8 text: the file must be saved as UTF-8");
            if (name.empty())
                return fault(lineName(line), "opens a section with no name");
            const auto [found, fresh] = sectionLines.emplace(name, line);
            if (!fresh) {
                return fault(shown, "opens twice, on lines " + std::to_string(found->second) +
                                        " and " + std::to_string(line) +
                                        ": give each section once");
            }
            section = name;
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            return fault(lineName(line),
                         "is neither a [section], a key = value line nor a comment (;)");
        }
        const std::string_view name = trimmed(text.substr(0, equals));
        if (name.empty())
            return fault(lineName(line), "has no key before \"=\"");
        // Keys before any section have no prefix. Example: "dir" under [books] becomes
        // "books/dir".
        const std::string key =
            section.empty() ? std::string(name) : section + "/" + std::string(name);
        // The whole line is checked, value included. The key names the fault only when the key
        // itself is valid UTF-8, so the message can always be shown.
        if (!isUtf8(text))
            return fault(isUtf8(key) ? key : lineName(line),
                         "is not UTF-8 text: the file must be saved as UTF-8");
        const auto [found, fresh] = keyLines.emplace(key, line);
        if (!fresh) {
            return fault(key, "is set twice, on lines " + std::to_string(found->second) + " and " +
                                  std::to_string(line) + ": keep one of them");
        }
        // Only the first "=" splits the line, so any later "=" stays in the value. The value keeps
        // its inner spaces and may be empty.
        scan.entries.push_back({key, std::string(trimmed(text.substr(equals + 1))), line});
    }
    scan.valid = true;
    return scan;
}

}  // namespace pel
