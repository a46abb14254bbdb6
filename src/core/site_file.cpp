/*
 * Turns a site file into the site table, watermarks, book folder and cache settings, and refuses
 * the whole file at its first fault. checkSiteFileText scans the raw bytes, keeps only the
 * layout's keys and requires each written value to equal what the INI reader gave for it, so
 * nothing the reader treats as its own gets through. The file's own values then go to
 * checkSiteFile, which checks the required keys in kRequiredKeys order, then the optional book and
 * cache keys, and fills the result only when all pass. useSiteFile copies a valid result into the
 * settings.
 */
#include "core/site_file.h"

#include <array>
#include <string_view>

#include "core/ini_text.h"
#include "text/encoding.h"

namespace pel {
namespace {

// Compared as a suffix of the address's tail, so any path before it is accepted.
constexpr std::string_view kUpdatePath = "/pzwj/txtyz.php";

// The keys every site file holds, in the order they are checked (and reported).
constexpr std::array<std::string_view, 16> kRequiredKeys = {
    "sites/site1",        "sites/site2",        "sites/site3",        "sites/site4",
    "sites/site5",        "sites/site6",        "sites/site2_domain", "sites/site3_domain",
    "sites/site4_domain", "sites/update",       "marks/xsw_host",     "marks/meike_name",
    "marks/meike_host",   "marks/site3_domain", "marks/site4_host",   "marks/site4_mobile_host"};

// Optional keys: isLayoutKey includes them, so their written values are held against the reader's
// too.
constexpr std::string_view kBooksKey = "paths/books";
constexpr std::string_view kCacheSizeKey = "cache/size_mb";
constexpr std::string_view kCacheEnabledKey = "cache/enabled";
// A TiB: far above any cache of chapters, and far from overflowing the count of bytes.
constexpr std::uintmax_t kMaxCacheMiB = std::uintmax_t{1} << 20;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only the set of characters is checked; "a..b" or "-a" passes.
bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' ||
           c == '_';
}

bool isIpv6Character(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The fault of "host[:port]", or an empty text when it is a host with an optional port.
std::string authorityFault(std::string_view authority) {
    std::string_view host = authority;
    std::string_view rest;
    // Bracketed form: the host runs to the first "]" and anything after it is the port part.
    // "[::1]:8080" gives host "::1" and rest ":8080".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return "has a host name with characters a host cannot have";
        // With "[]" close is 1, so the host is empty and the empty-host check below reports it.
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        for (char c : host) {
            if (!isIpv6Character(c))
                return "has a host name with characters a host cannot have";
        }
    } else {
        // The first colon splits: "h.org:80" gives "h.org" and ":80"; "a:b:c" gives port "b:c",
        // which fails the digit check.
        const auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            rest = authority.substr(colon);
        }
        for (char c : host) {
            if (!isHostNameCharacter(c))
                return "has a host name with characters a host cannot have";
        }
    }
    if (host.empty())
        return "must name a host after http:// or https://";
    if (rest.empty())
        return {};
    // Reached only in the bracketed form, such as "[::1]x".
    if (rest.front() != ':')
        return "has a host name with characters a host cannot have";
    const std::string_view port = rest.substr(1);
    // At most five digits keeps the number small before the range check; "00080" passes as 80,
    // "065535" is refused by its length.
    if (port.empty() || port.size() > 5)
        return "has a port that is not a number from 1 to 65535";
    long value = 0;
    for (char c : port) {
        if (!isDigit(c))
            return "has a port that is not a number from 1 to 65535";
        value = value * 10 + (c - '0');
    }
    // "0" and "99999" are refused here.
    if (value < 1 || value > 65535)
        return "has a port that is not a number from 1 to 65535";
    return {};
}

// Splits an http or https address into its authority and what follows it (from the first
// "/", "?" or "#"); the fault of the scheme or the authority, or an empty text.
std::string splitWebAddress(std::string_view url, std::string_view& authority,
                            std::string_view& tail) {
    std::size_t schemeEnd = 0;
    if (startsWithIgnoringCase(url, "http://")) {
        schemeEnd = 7;
    } else if (startsWithIgnoringCase(url, "https://")) {
        schemeEnd = 8;
    } else {
        return "must start with http:// or https://";
    }
    // The whole address, scheme included, is scanned. Bytes from 0x80 up are above 0x20 once
    // unsigned, so they pass here and are left to the host check.
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return "must not contain spaces or control characters";
    }
    const std::string_view afterScheme = url.substr(schemeEnd);
    // With none of "/", "?", "#" found, end is npos and the authority is all that follows the
    // scheme.
    const auto end = afterScheme.find_first_of("/?#");
    authority = afterScheme.substr(0, end);
    tail = end == std::string_view::npos ? std::string_view{} : afterScheme.substr(end);
    return authorityFault(authority);
}

std::string siteAddressFault(std::string_view url) {
    std::string_view authority;
    std::string_view tail;
    std::string fault = splitWebAddress(url, authority, tail);
    if (!fault.empty())
        return fault;
    // In the configure step's words: the most likely slip in a copied address.
    if (!tail.empty() && tail.back() == '/')
        return "must not end in a slash";
    if (!tail.empty())
        return "must be the scheme, the host and an optional port, with nothing after them";
    return {};
}

std::string updateAddressFault(std::string_view url) {
    std::string_view authority;
    std::string_view tail;
    std::string fault = splitWebAddress(url, authority, tail);
    if (!fault.empty())
        return fault;
    if (tail.size() < kUpdatePath.size() ||
        tail.substr(tail.size() - kUpdatePath.size()) != kUpdatePath)
        return "must end in /pzwj/txtyz.php";
    return {};
}

// Exactly nine bytes, each from "!" to "~". A byte from 0x80 up fails one of the two bounds
// whether char is signed or not.
std::string site3MarkFault(std::string_view mark) {
    if (mark.size() != 9)
        return "must be nine ASCII characters";
    for (char c : mark) {
        if (c < 0x21 || c > 0x7E)
            return "must be nine ASCII characters";
    }
    return {};
}

std::string valueFault(std::string_view key, std::string_view value) {
    // "sites/site" is ten characters, so a length of eleven picks single-character names like
    // "site3" and leaves "site2_domain" out.
    if (key.starts_with("sites/site") && key.size() == 11)
        return siteAddressFault(value);
    if (key == "sites/update")
        return updateAddressFault(value);
    if (key == "marks/site3_domain")
        return site3MarkFault(value);
    // Other keys get only the presence, empty and GBK checks of checkSiteFile.
    return {};
}

// The MiB of "size_mb", or 0 when it is not a whole number from 1 to kMaxCacheMiB.
std::uintmax_t cacheMiB(std::string_view value) {
    // Seven digits at most caps the number at 9999999 before the range check, so the sum cannot
    // overflow. "1048576" passes; "1048577" and "0" give 0, which is also the failure.
    if (value.empty() || value.size() > 7)
        return 0;
    std::uintmax_t mib = 0;
    for (char c : value) {
        if (!isDigit(c))
            return 0;
        mib = mib * 10 + static_cast<std::uintmax_t>(c - '0');
    }
    return mib <= kMaxCacheMiB ? mib : 0;
}

// lower must be lowercase: "TRUE" and "False" match "true" and "false".
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && startsWithIgnoringCase(text, lower);
}

// valid stays false, so a result built here carries no table.
SiteFileCheck fault(std::string_view key, std::string reason) {
    SiteFileCheck check;
    check.key = key;
    check.reason = std::move(reason);
    return check;
}

bool isLayoutKey(std::string_view key) {
    for (std::string_view required : kRequiredKeys) {
        if (key == required)
            return true;
    }
    return key == kBooksKey || key == kCacheSizeKey || key == kCacheEnabledKey;
}

// Why an INI reader gives something other than what the line says, from the characters the
// reader treats as its own.
std::string readerChangeCause(std::string_view written) {
    // Checked in this order and the first match is the cause given: "a;b,c" reports ";". The last
    // line covers any difference these characters do not account for.
    if (written.find(';') != std::string_view::npos)
        return "\";\" starts a comment in an INI file";
    if (written.find('"') != std::string_view::npos)
        return "an INI file takes quotes off and reads what is between them its own way";
    if (written.find('\\') != std::string_view::npos)
        return "\"\\\" starts an escape in an INI file";
    if (written.find(',') != std::string_view::npos)
        return "\",\" makes a list in an INI file, and the blanks around it are lost";
    if (written.starts_with('@'))
        return "\"@\" at the start marks a typed value in an INI file";
    return "the INI reader does not read the line as written";
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// False when a character has no GBK form: the conversion would make it "?".
bool fitsGbk(std::string_view utf8) {
    // Any character the round trip changes, not only one turned into "?", makes the texts differ.
    return gbkToUtf8(utf8ToGbk(utf8)) == utf8;
}

}  // namespace

SiteFileCheck checkSiteFile(const SiteFileValues& values) {
    // Each key goes through missing, empty, GBK and its own checks, and the first failure ends the
    // whole check.
    for (std::string_view key : kRequiredKeys) {
        const auto found = values.find(std::string(key));
        if (found == values.end())
            return fault(key, "is missing");
        if (found->second.empty())
            return fault(key, "is empty");
        if (!fitsGbk(found->second))
            return fault(key, "holds a character that has no GBK form, which the sites' pages use");
        std::string reason = valueFault(key, found->second);
        if (!reason.empty())
            return fault(key, std::move(reason));
    }
    std::filesystem::path books;
    // Absent is allowed and leaves the folder empty; present but empty is a fault. Absoluteness
    // follows the platform's path rules.
    if (const auto found = values.find(std::string(kBooksKey)); found != values.end()) {
        if (found->second.empty())
            return fault(kBooksKey, "is empty");
        books = std::filesystem::path(found->second);
        if (!books.is_absolute())
            return fault(kBooksKey, "must be an absolute folder");
    }

    std::uintmax_t cacheBytes = 0;
    // Left at 0 when absent, which useSiteFile takes as keeping the settings' size.
    if (const auto found = values.find(std::string(kCacheSizeKey)); found != values.end()) {
        const std::uintmax_t mib = cacheMiB(found->second);
        if (mib == 0)
            return fault(kCacheSizeKey, "must be a whole number of megabytes from 1 to 1048576");
        // At most 2^20 MiB, so the shift gives at most 2^40 bytes; 512 gives 536870912.
        cacheBytes = mib << 20;
    }
    bool cacheEnabled = true;
    // Absent means enabled; any other text than true or false in some case is a fault.
    if (const auto found = values.find(std::string(kCacheEnabledKey)); found != values.end()) {
        if (equalsIgnoringCase(found->second, "false")) {
            cacheEnabled = false;
        } else if (!equalsIgnoringCase(found->second, "true")) {
            return fault(kCacheEnabledKey, "must be true or false");
        }
    }

    // at throws on a missing key; the loop above has already returned on any missing required key.
    auto value = [&values](const char* key) { return gbk(values.at(key)); };
    SiteFileCheck check;
    check.valid = true;
    // Indexed by site number from 1; the domain markers below exist for sites 2 to 4 only.
    for (int site = 1; site <= kSiteCount; ++site)
        check.sites.baseUrl[site] = value(("sites/site" + std::to_string(site)).c_str());
    for (int site = 2; site <= 4; ++site) {
        check.sites.domainMarker[site] =
            value(("sites/site" + std::to_string(site) + "_domain").c_str());
    }
    check.sites.updateUrl = value("sites/update");
    check.marks.xswHost = value("marks/xsw_host");
    check.marks.meikeName = value("marks/meike_name");
    check.marks.meikeHost = value("marks/meike_host");
    check.marks.site3Domain = value("marks/site3_domain");
    check.marks.site4Host = value("marks/site4_host");
    check.marks.site4MobileHost = value("marks/site4_mobile_host");
    check.bookDirectory = books;
    check.cacheEnabled = cacheEnabled;
    check.cacheBytes = cacheBytes;
    return check;
}

SiteFileCheck checkSiteFileText(std::string_view bytes, const SiteFileValues& readerValues) {
    const IniScan scan = scanIniText(bytes);
    // A fault of the bytes themselves comes first, with the scan's own key and reason.
    if (!scan.valid)
        return fault(scan.key, scan.reason);
    SiteFileValues values;
    for (const IniEntry& entry : scan.entries) {
        // Keys outside the layout are skipped whatever the reader made of them.
        if (!isLayoutKey(entry.key))
            continue;
        const auto read = readerValues.find(entry.key);
        // The reader has nothing for a line the scan saw, as when it takes the whole value as a
        // comment.
        if (read == readerValues.end()) {
            return fault(entry.key,
                         "on line " + std::to_string(entry.line) +
                             " is not read by the INI reader: " + readerChangeCause(entry.value));
        }
        // For example "a;b" read as "a" is refused with the ";" cause.
        if (read->second != entry.value) {
            return fault(entry.key, inQuotes(entry.value) + " would be read as " +
                                        inQuotes(read->second) + ": " +
                                        readerChangeCause(entry.value));
        }
        // The written text is kept, not the reader's. The scan refuses a key twice, so nothing is
        // overwritten.
        values[entry.key] = entry.value;
    }
    // A required key absent from the file is reported here, as missing.
    return checkSiteFile(values);
}

std::string siteFileKeyName(const std::string& key) {
    const auto slash = key.find('/');
    // A key before the first section has no slash and is shown as it is.
    if (slash == std::string::npos)
        return key;
    return "[" + key.substr(0, slash) + "] " + key.substr(slash + 1);
}

// Expects a valid check; valid is not looked at. bookDirectory and cacheEnabled are not copied
// here.
void useSiteFile(AppSettings& settings, const SiteFileCheck& check) {
    settings.sites = check.sites;
    settings.marks = check.marks;
    // A file without size_mb leaves the existing cache size in place.
    if (check.cacheBytes > 0)
        settings.chapterCacheBytes = check.cacheBytes;
}

}  // namespace pel
