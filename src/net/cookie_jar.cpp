#include "net/cookie_jar.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>
#include <utility>

#include "text/ascii.h"

namespace pel {

namespace {

// A cookie-file line cut into what the jar needs.
struct CookieLine {
    std::string domain;    // lower case, without the leading dot: the index
    std::string identity;  // domain field as written (lower case), path and name; empty: no cookie
    bool tailMatch = false;  // also for the domain's subdomains
    long long expires = 0;   // 0 for a session cookie
    std::size_t nameValueBytes = 0;
};

CookieLine parseLine(std::string_view line) {
    std::string_view fields[7];
    std::size_t start = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos && i < 6) {
            return {};
        }
        // The value is the rest of the line, tabs and all.
        fields[i] = i == 6 ? line.substr(start) : line.substr(start, tab - start);
        start = tab + 1;
    }
    std::string_view domain = fields[0];
    // curl marks HttpOnly cookies by this prefix on the domain; the cookie is the same one.
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (domain.substr(0, kHttpOnly.size()) == kHttpOnly) {
        domain.remove_prefix(kHttpOnly.size());
    }
    CookieLine parsed;
    const std::string written = lowerAscii(std::string(domain));
    parsed.tailMatch = fields[1] == "TRUE" || (!written.empty() && written.front() == '.');
    parsed.domain = !written.empty() && written.front() == '.' ? written.substr(1) : written;
    if (parsed.domain.empty()) {
        return {};
    }
    parsed.identity = written + '\t' + std::string(fields[2]) + '\t' + std::string(fields[5]);
    std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), parsed.expires);
    parsed.nameValueBytes = fields[5].size() + fields[6].size();
    return parsed;
}

bool expired(long long expires, long long now) {
    return expires > 0 && expires < now;
}

long long timeNow() {
    return static_cast<long long>(std::time(nullptr));
}

}  // namespace

CookieJar::CookieJar(CookieLimits limits) : limits_(limits) {
    // At least one of each: the cookie just set is then never the one that goes.
    limits_.perDomain = std::max<std::size_t>(limits_.perDomain, 1);
    limits_.total = std::max<std::size_t>(limits_.total, 1);
}

std::vector<std::string> CookieJar::linesFor(std::string_view host) const {
    const std::string name = lowerAscii(std::string(host));
    const long long now = timeNow();
    std::vector<std::string> out;
    std::lock_guard lock(mutex_);
    // The host itself, then every domain it lies in: a.b.c, b.c, c. A host-only cookie goes
    // to its own host alone.
    for (std::size_t at = 0; at != std::string::npos && at < name.size();) {
        const auto domain = domains_.find(name.substr(at));
        if (domain != domains_.end()) {
            for (const auto& [identity, cookie] : domain->second.cookies) {
                if ((at == 0 || cookie.tailMatch) && !expired(cookie.expires, now)) {
                    out.push_back(cookie.line);
                }
            }
        }
        at = name.find('.', at);
        at = at == std::string::npos ? at : at + 1;
    }
    return out;
}

std::vector<std::string> CookieJar::lines() const {
    const long long now = timeNow();
    std::vector<std::string> out;
    std::lock_guard lock(mutex_);
    for (const auto& [setAt, where] : bySetAt_) {
        const Stored& cookie = domains_.at(where.first).cookies.at(where.second);
        if (!expired(cookie.expires, now)) {
            out.push_back(cookie.line);
        }
    }
    return out;
}

std::size_t CookieJar::size() const {
    std::lock_guard lock(mutex_);
    return bySetAt_.size();
}

void CookieJar::merge(const std::vector<std::string>& given, const std::vector<std::string>& held) {
    const long long now = timeNow();
    const std::set<std::string_view> givenLines(given.begin(), given.end());
    std::set<std::string> heldIdentities;
    std::lock_guard lock(mutex_);
    for (const std::string& line : held) {
        CookieLine cookie = parseLine(line);
        if (cookie.identity.empty()) {
            continue;
        }
        heldIdentities.insert(cookie.identity);
        if (givenLines.count(line) != 0) {
            continue;  // untouched by this request
        }
        if (cookie.nameValueBytes > limits_.nameValueBytes) {
            continue;  // refused, as a browser refuses it: a cookie of that name stays as it was
        }
        if (expired(cookie.expires, now)) {
            remove(cookie.domain, cookie.identity);
        } else {
            store(cookie.domain, cookie.identity, line, cookie.tailMatch, cookie.expires);
        }
    }
    for (const std::string& line : given) {
        const CookieLine cookie = parseLine(line);
        if (!cookie.identity.empty() && heldIdentities.count(cookie.identity) == 0) {
            remove(cookie.domain, cookie.identity);
        }
    }
}

void CookieJar::store(const std::string& domain, const std::string& identity,
                      const std::string& line, bool tailMatch, long long expires) {
    Domain& cookies = domains_[domain];
    const std::uint64_t setAt = nextSetAt_++;
    auto [it, added] = cookies.cookies.try_emplace(identity);
    if (!added) {
        cookies.bySetAt.erase(it->second.setAt);
        bySetAt_.erase(it->second.setAt);
    }
    it->second = Stored{line, tailMatch, expires, setAt};
    cookies.bySetAt.emplace(setAt, identity);
    bySetAt_.emplace(setAt, std::make_pair(domain, identity));
    if (cookies.cookies.size() > limits_.perDomain) {
        // Expired cookies go before any live one.
        const long long now = timeNow();
        std::vector<std::string> dead;
        for (const auto& [key, cookie] : cookies.cookies) {
            if (expired(cookie.expires, now)) {
                dead.push_back(key);
            }
        }
        for (const std::string& key : dead) {
            remove(domain, key);
        }
    }
    while (cookies.cookies.size() > limits_.perDomain) {
        evictOldest(domain);
    }
    while (bySetAt_.size() > limits_.total) {
        const std::string oldest = bySetAt_.begin()->second.first;
        evictOldest(oldest);
    }
}

void CookieJar::remove(const std::string& domain, const std::string& identity) {
    const auto cookies = domains_.find(domain);
    if (cookies == domains_.end()) {
        return;
    }
    const auto it = cookies->second.cookies.find(identity);
    if (it == cookies->second.cookies.end()) {
        return;
    }
    cookies->second.bySetAt.erase(it->second.setAt);
    bySetAt_.erase(it->second.setAt);
    cookies->second.cookies.erase(it);
    if (cookies->second.cookies.empty()) {
        domains_.erase(cookies);
    }
}

void CookieJar::evictOldest(const std::string& domain) {
    const auto cookies = domains_.find(domain);
    if (cookies == domains_.end() || cookies->second.bySetAt.empty()) {
        return;
    }
    // A copy: the removal frees the strings the iterator points at.
    const std::string identity = cookies->second.bySetAt.begin()->second;
    remove(domain, identity);
}

}  // namespace pel
