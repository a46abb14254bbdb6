// The automatic cookie store of every fetchPage call whose `cookies` is absent: one jar for
// the process, under a lock of its own. No two threads ever share curl's cookie engine (curl
// does not support that): each request's handle gets a private copy of the cookies that may
// go to its host, and what the responses of that request set or removed is merged back when
// it ends. AppState owns the program's jar; tests make their own.
//
// The jar is bounded as a browser's is: a cookie whose name and value together are too long is
// refused, and past the count per domain or in all, the cookies set longest ago go first. It
// is indexed by domain, so what one request costs depends on its host's cookies alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pel {

// The least a browser must keep (50 a domain, 3000 in all, 4096 bytes a cookie). Every
// request hands its host's cookies to a curl handle, whose cookie engine takes each new one in
// time proportional to those it holds: 50 a domain keeps a site that sets new cookies on every
// answer close in cost to one that sets none, where 180 tripled a long download's time.
struct CookieLimits {
    std::size_t perDomain = 50;         // cookies of one domain
    std::size_t total = 3000;           // cookies of all domains
    std::size_t nameValueBytes = 4096;  // name and value of one cookie together
};

class CookieJar {
  public:
    explicit CookieJar(CookieLimits limits = {});

    // The cookies that may go to `host` (a host name or address, any letter case, without a
    // port): those set for the host itself and those of a domain it lies in. curl's
    // cookie-file lines (domain, subdomains flag, path, secure flag, expiry, name, value,
    // tab-separated), expired ones left out. curl still picks among them by path and scheme.
    std::vector<std::string> linesFor(std::string_view host) const;

    // Every cookie of every domain, in the same form; for tests and inspection.
    std::vector<std::string> lines() const;
    std::size_t size() const;

    // One request's changes. Its handle held `given` when the request started and `held` when
    // it ended. A cookie held but not given as it is (new, or set again) replaces the jar's
    // cookie of the same domain, path and name; a cookie given and no longer held (deleted or
    // expired by a response) is removed. Cookies the request did not change stay as the jar
    // has them now, even when another request changed them in the meantime. `given` must be
    // what the handle really held, not what it was offered: only a cookie it held can have
    // been deleted by a response.
    void merge(const std::vector<std::string>& given, const std::vector<std::string>& held);

  private:
    struct Stored {
        std::string line;
        bool tailMatch = false;  // also goes to the domain's subdomains
        long long expires = 0;   // 0 for a session cookie
        std::uint64_t setAt = 0;
    };
    // The cookies of one domain (lower case, no leading dot), by their identity (the domain
    // field as curl writes it, path and name), and the same by the order they were set in.
    struct Domain {
        std::map<std::string, Stored> cookies;
        std::map<std::uint64_t, std::string> bySetAt;
    };

    void store(const std::string& domain, const std::string& identity, const std::string& line,
               bool tailMatch, long long expires);
    void remove(const std::string& domain, const std::string& identity);
    void evictOldest(const std::string& domain);

    CookieLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Domain> domains_;
    // Every cookie by the order it was set in: its domain and identity.
    std::map<std::uint64_t, std::pair<std::string, std::string>> bySetAt_;
    std::uint64_t nextSetAt_ = 1;
};

}  // namespace pel
