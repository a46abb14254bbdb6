// The process-wide cookie jar: the merge of one request's changes, and the jar through
// fetchPage, from one thread and from many threads on two sites at once.
#include "net/cookie_jar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/fetch_page.h"
#include "net/handle_pool.h"
#include "raw_server.h"

namespace pel {
namespace {

using test::RawServer;

std::string cookieLine(const std::string& domain, const std::string& name, const std::string& value,
                       long long expires = 0) {
    return domain + "\tFALSE\t/\tFALSE\t" + std::to_string(expires) + "\t" + name + "\t" + value;
}

TEST(CookieJar, MergeTakesOnlyWhatTheRequestChanged) {
    const std::string x1 = cookieLine("site.test", "x", "1");
    const std::string x2 = cookieLine("site.test", "x", "2");
    const std::string y1 = cookieLine("site.test", "y", "1");
    CookieJar jar;
    jar.merge({}, {x1});
    ASSERT_EQ(jar.lines(), std::vector<std::string>{x1});

    // Two requests start from the same jar; the second one's response sets x again while the
    // first is still running. The first then ends holding x as it was given and a new y.
    const std::vector<std::string> given = jar.lines();
    jar.merge(given, {x2});
    jar.merge(given, {x1, y1});
    EXPECT_EQ(jar.lines(), (std::vector<std::string>{x2, y1}));

    // Given and no longer held: deleted by a response. Held but expired: the same.
    jar.merge({x2, y1}, {y1});
    EXPECT_EQ(jar.lines(), std::vector<std::string>{y1});
    jar.merge({y1}, {cookieLine("site.test", "y", "", 1)});
    EXPECT_TRUE(jar.lines().empty());

    // Domain, path and name tell cookies apart; the domain in any letter case, and the mark
    // curl puts on an HttpOnly cookie, name the same cookie.
    jar.merge({}, {cookieLine("Site.TEST", "z", "1")});
    jar.merge({}, {"#HttpOnly_site.test\tFALSE\t/\tFALSE\t0\tz\t2"});
    jar.merge({}, {"site.test\tFALSE\t/deep\tFALSE\t0\tz\t3", cookieLine("other.test", "z", "4")});
    EXPECT_EQ(jar.lines().size(), 3u);
    jar.merge({}, {"not a cookie line"});
    EXPECT_EQ(jar.lines().size(), 3u);
}

TEST(CookieJar, ExpiredCookiesAreNotGivenOut) {
    CookieJar jar;
    const std::string fresh = cookieLine("site.test", "a", "1", 4102444800);  // year 2100
    const std::string past = cookieLine("site.test", "b", "1", 1000);
    // A cookie that expired while it was in the jar.
    jar.merge({}, {fresh});
    jar.merge({}, {past});
    EXPECT_EQ(jar.lines(), std::vector<std::string>{fresh});
}

TEST(CookieJar, ARequestGetsTheCookiesOfItsHostAndOfTheDomainsItLiesIn) {
    CookieJar jar;
    const std::string hostOnly = cookieLine("site.test", "h", "1");
    const std::string domain = ".site.test\tTRUE\t/\tFALSE\t0\td\t1";
    const std::string sub = cookieLine("a.site.test", "s", "1");
    const std::string other = cookieLine("othersite.test", "o", "1");
    jar.merge({}, {hostOnly, domain, sub, other, cookieLine("test", "t", "1")});
    using Lines = std::set<std::string>;
    const auto linesFor = [&](const std::string& host) {
        const std::vector<std::string> lines = jar.linesFor(host);
        return Lines(lines.begin(), lines.end());
    };
    EXPECT_EQ(linesFor("site.test"), (Lines{hostOnly, domain}));
    EXPECT_EQ(linesFor("SITE.test"), (Lines{hostOnly, domain}));
    EXPECT_EQ(linesFor("a.site.test"), (Lines{domain, sub}));
    EXPECT_EQ(linesFor("b.a.site.test"), (Lines{domain}));
    EXPECT_EQ(linesFor("othersite.test"), (Lines{other}));
    EXPECT_EQ(linesFor("127.0.0.1"), Lines{});
}

// Past the count of a domain or of the whole jar the cookie set longest ago goes, a cookie set
// again counting as new; a cookie too long to keep is refused and leaves its name's old value.
TEST(CookieJar, BoundedPerDomainAndInAllOldestFirst) {
    CookieLimits limits;
    limits.perDomain = 3;
    limits.total = 5;
    limits.nameValueBytes = 8;
    CookieJar jar(limits);
    const auto set = [&](const std::string& domain, const std::string& name,
                         const std::string& value = "1") {
        jar.merge({}, {cookieLine(domain, name, value)});
    };
    const auto names = [&](const std::string& domain) {
        std::string out;
        for (const std::string& line : jar.linesFor(domain)) {
            const std::size_t valueTab = line.rfind('\t');
            const std::size_t nameTab = line.rfind('\t', valueTab - 1);
            out += line.substr(nameTab + 1, valueTab - nameTab - 1) + "=" +
                   line.substr(valueTab + 1) + " ";
        }
        return out;
    };
    set("a.test", "a1");
    set("a.test", "a2");
    set("a.test", "a3");
    set("a.test", "a1", "2");  // now the youngest of the three
    set("a.test", "a4");
    EXPECT_EQ(names("a.test"), "a1=2 a3=1 a4=1 ");
    set("b.test", "b1");
    set("b.test", "b2");
    EXPECT_EQ(jar.size(), 5u);
    set("b.test", "b3");  // the jar is full: a3, the oldest of all, goes
    EXPECT_EQ(names("a.test"), "a1=2 a4=1 ");
    EXPECT_EQ(names("b.test"), "b1=1 b2=1 b3=1 ");
    EXPECT_EQ(jar.size(), 5u);

    set("b.test", "b1", "123456789");  // name and value: 11 bytes
    set("b.test", "b4", "1234567");
    EXPECT_EQ(names("b.test"), "b1=1 b2=1 b3=1 ");
}

// Answers /set/<name>=<value> with that cookie, /del/<name> by expiring it, /many/<n>/<prefix>
// with n cookies, anything else with the Cookie header it got as the body. Connections stay open
// for reuse.
std::string cookieHeaderOf(const std::string& request) {
    const std::size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + 10;
    return request.substr(start, request.find("\r\n", start) - start);
}

RawServer::Reply cookieSite(const std::string& request) {
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    if (path.rfind("/set/", 0) == 0) {
        return RawServer::keepAlive(
            "200 OK", "Set-Cookie: " + path.substr(5) + "; Path=/; HttpOnly\r\n", "set");
    }
    if (path.rfind("/many/", 0) == 0) {
        // /many/<count>/<prefix>: <prefix>0=v to <prefix><count - 1>=v
        const std::size_t slash = path.find('/', 6);
        const int count = std::stoi(path.substr(6, slash - 6));
        std::string lines;
        for (int i = 0; i < count; ++i) {
            lines += "Set-Cookie: " + path.substr(slash + 1) + std::to_string(i) + "=v; Path=/\r\n";
        }
        return RawServer::keepAlive("200 OK", lines, "many");
    }
    if (path.rfind("/del/", 0) == 0) {
        return RawServer::keepAlive("200 OK",
                                    "Set-Cookie: " + path.substr(5) +
                                        "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n",
                                    "deleted");
    }
    return RawServer::keepAlive("200 OK", "", cookieHeaderOf(request));
}

class JarThroughFetchPage : public ::testing::Test {
  protected:
    Bytes get(const std::string& host, const std::string& path) {
        FetchOptions options;
        options.cookieJar = &jar_;
        options.handlePool = &pool_;
        return fetchPage("http://" + host + ":" + std::to_string(server_.port()) + path, options);
    }
    // The name=value pairs of a Cookie header.
    static std::map<std::string, std::string> pairs(const std::string& header) {
        std::map<std::string, std::string> out;
        std::size_t at = 0;
        while (at < header.size()) {
            std::size_t end = header.find("; ", at);
            if (end == std::string::npos) {
                end = header.size();
            }
            const std::string item = header.substr(at, end - at);
            const std::size_t eq = item.find('=');
            out[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
            at = end + 2;
        }
        return out;
    }

    RawServer server_{&cookieSite};
    CookieJar jar_;
    HandlePool pool_{8};
};

TEST_F(JarThroughFetchPage, SetChangedAndDeletedCookiesReachTheNextRequest) {
    get("127.0.0.1", "/set/s=1");
    get("127.0.0.1", "/set/t=2");
    EXPECT_EQ(pairs(get("127.0.0.1", "/echo")),
              (std::map<std::string, std::string>{{"s", "1"}, {"t", "2"}}));
    get("127.0.0.1", "/set/s=3");
    get("127.0.0.1", "/del/t");
    EXPECT_EQ(get("127.0.0.1", "/echo"), "s=3");

    // A request that sets nothing leaves the jar as it was, line for line: what curl gives
    // back of a cookie it was given is that cookie unchanged.
    const std::vector<std::string> before = jar_.lines();
    EXPECT_EQ(get("127.0.0.1", "/echo"), "s=3");
    EXPECT_EQ(jar_.lines(), before);
    // The cookie belongs to its host only.
    EXPECT_EQ(get("localhost", "/echo"), "");
}

// curl keeps at most 50 cookies of one answer, and a handle whose last answer set that many
// takes no cookie until its next transfer. The next request on it, to the same site or to
// another, still carries its host's cookies, and no cookie of any site is lost.
TEST_F(JarThroughFetchPage, AnAnswerSettingFiftyCookiesLosesNoOtherCookie) {
    get("localhost", "/set/l=1");
    get("127.0.0.1", "/many/50/m");
    const auto got = pairs(get("127.0.0.1", "/echo"));
    EXPECT_EQ(got.size(), 50u);
    EXPECT_EQ(got.count("m0") + got.count("m49"), 2u);
    get("127.0.0.1", "/many/50/m");
    EXPECT_EQ(get("localhost", "/echo"), "l=1");
    EXPECT_EQ(jar_.size(), 51u);
    // Every request went well, so a handle is back in the pool.
    EXPECT_EQ(pool_.idleHandles(), 1u);
}

// A site that sets 49 new cookies on every answer: its cookies stay at the bound of one
// domain, the newest kept, and the other site's cookie, older than all of them, stays.
TEST_F(JarThroughFetchPage, ASiteSettingNewCookiesOnEveryAnswerStaysWithinTheBound) {
    get("localhost", "/set/l=1");
    constexpr int kAnswers = 40;
    for (int i = 0; i < kAnswers; ++i) {
        get("127.0.0.1", "/many/49/r" + std::to_string(i) + "_");
    }
    const CookieLimits bounds;
    EXPECT_EQ(jar_.linesFor("127.0.0.1").size(), bounds.perDomain);
    EXPECT_EQ(jar_.size(), bounds.perDomain + 1);
    EXPECT_EQ(get("localhost", "/echo"), "l=1");
    std::set<std::string> names;
    for (const std::string& line : jar_.linesFor("127.0.0.1")) {
        const std::size_t value = line.rfind('\t');
        names.insert(
            line.substr(line.rfind('\t', value - 1) + 1, value - line.rfind('\t', value - 1) - 1));
    }
    EXPECT_EQ(names.count("r" + std::to_string(kAnswers - 1) + "_48"), 1u);
    EXPECT_EQ(names.count("r0_0"), 0u);
}

// Two sites (two host names of the loopback address) set cookies from many threads at once,
// their handles passing between threads and sites through one small pool: every cookie comes
// back to its own site, none is lost, none goes to the other site.
TEST_F(JarThroughFetchPage, TwoSitesFromManyThreadsKeepTheirOwnCookies) {
    const std::string hosts[] = {"127.0.0.1", "localhost"};
    const std::string tags[] = {"A", "B"};
    constexpr int kPerSite = 32;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int site = 0; site < 2; ++site) {
        for (int i = 0; i < kPerSite; ++i) {
            threads.emplace_back([&, site, i] {
                const std::string value = tags[site] + std::to_string(i);
                get(hosts[site], "/set/k" + std::to_string(i) + "=" + value);
                get(hosts[site], "/set/last=" + value);
                const auto got = pairs(get(hosts[site], "/echo"));
                bool own = got.count("k" + std::to_string(i)) == 1 &&
                           got.at("k" + std::to_string(i)) == value;
                for (const auto& [name, v] : got) {
                    own = own && v.rfind(tags[site], 0) == 0;
                }
                right += own;
            });
        }
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(right.load(), 2 * kPerSite);
    for (int site = 0; site < 2; ++site) {
        SCOPED_TRACE(hosts[site]);
        const auto got = pairs(get(hosts[site], "/echo"));
        EXPECT_EQ(got.size(), static_cast<std::size_t>(kPerSite) + 1);
        for (int i = 0; i < kPerSite; ++i) {
            const std::string name = "k" + std::to_string(i);
            EXPECT_EQ(got.count(name) == 1 ? got.at(name) : "<lost>",
                      tags[site] + std::to_string(i));
        }
        ASSERT_EQ(got.count("last"), 1u);
        EXPECT_EQ(got.at("last").rfind(tags[site], 0), 0u);
    }
    EXPECT_EQ(jar_.lines().size(), 2u * (kPerSite + 1));
}

}  // namespace
}  // namespace pel
