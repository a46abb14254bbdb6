/*
 * Tests the site catalogue and the loader that turns one TOML text into a site definition. The
 * built-in catalogue must give six sites in a fixed order. A single text must yield either a
 * definition or an error whose message starts with the given origin name. A user folder is merged
 * over the built-ins: a file reusing a built-in id takes that site's place, a new id is appended,
 * `enabled = false` keeps the site but drops it from `enabled()`, and a file that fails to parse
 * is reported and skipped. Most bad cases are made from `kGood` by swapping one line with
 * `with()`.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sites/site_catalogue.h"
#include "sites/site_loader.h"
#include "support/app_fixture.h"

namespace pel {
namespace {

TEST(BuiltInSites, TheSixLoadInTheirOrder) {
    const SiteCatalogue catalogue = builtInCatalogue();
    // The streamed message is only evaluated when the expectation fails, so `front()` is never
    // called on an empty list.
    EXPECT_TRUE(catalogue.errors.empty()) << catalogue.errors.front();
    ASSERT_EQ(catalogue.sites.size(), 6u);
    const char* ids[] = {"zhixuan", "biqu", "dingdian", "wuming", "yuedu", "quanshu"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(catalogue.sites[i].id, ids[i]);
        // `tableEntry` counts from 1, so the site at index 0 has entry 1.
        EXPECT_EQ(catalogue.sites[i].tableEntry, static_cast<int>(i) + 1);
        EXPECT_EQ(catalogue.sites[i].origin, "built-in");
    }
    EXPECT_EQ(catalogue.sites[0].kind, SiteKind::Link);
    EXPECT_EQ(catalogue.sites[4].index.method, 1);
}

// A small good definition; each bad case replaces one line of it.
const std::string kGood = R"(id = "seventh"
name = "第七"
base_url = "http://127.0.0.1:9"
[search]
url = "${base}/search?q=${keyword}"
hit = [ { xpath = "//a/@href" } ]
caption = "七：《${name}》作者：${author}"
[fields]
name = [ { xpath = "//h1" } ]
book_url = { from = "hit" }
[index]
items = "//ul/li/a"
[content]
cut = [ { xpath = "//div[@id='c']", html = true } ]
)";

// Replaces only the first occurrence of `from`. If `from` is absent, the `EXPECT_NE` reports it,
// and `replace` at `npos` would then throw `std::out_of_range`.
std::string with(const std::string& from, const std::string& to) {
    std::string text = kGood;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(SiteLoader, AGoodDefinitionLoads) {
    // The second argument becomes the definition's `origin` and prefixes every error.
    const SiteLoad load = loadSiteDefinition(kGood, "seventh.toml");
    ASSERT_TRUE(load.definition) << load.error;
    EXPECT_EQ(load.definition->id, "seventh");
    EXPECT_EQ(load.definition->origin, "seventh.toml");
    // `kGood` has no `[manners]` table, so 100 is the value a definition gets when that table is
    // left out.
    EXPECT_EQ(load.definition->manners.maxRequests, 100);
}

// Parse failures carry a line number (`f.toml:2:`), while rule failures name a dotted key path
// with 1-based step indexes, as in `search.hit[1].grab`.
TEST(SiteLoader, BadDefinitionsAreRefusedWithFileKeyAndReason) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"id = \"x\"\n[search\n", "f.toml:2: does not parse as TOML"},
        {with("hit = [ { xpath = \"//a/@href\" } ]", "hit = [ { grab = \"a\" } ]"),
         "f.toml: search.hit[1].grab: is not a step Pelnoria knows"},
        {with("hit = [ { xpath = \"//a/@href\" } ]", "hit = [ { javascript = \"go()\" } ]"),
         "f.toml: search.hit[1].javascript: asks for JavaScript, which Pelnoria does not run"},
        {with("base_url = \"http://127.0.0.1:9\"", "base_url = \"file:///etc\""),
         "f.toml: base_url: must be an http:// or https:// address"},
        {with("url = \"${base}/search?q=${keyword}\"", "url = \"ftp://h/s?q=${keyword}\""),
         "f.toml: search.url: must be an http:// or https:// address"},
        {with("base_url = \"http://127.0.0.1:9\"\n", ""), "f.toml: base_url: is missing"},
        {with("[index]\nitems = \"//ul/li/a\"\n", ""), "f.toml: index: is missing"},
        {with("items = \"//ul/li/a\"", "items = \"//ul[\""),
         "f.toml: index.items: is not an XPath 1.0 expression"},
        {with("hit = [ { xpath = \"//a/@href\" } ]", "hit = [ { match = \"(a\" } ]"),
         "f.toml: search.hit[1].match: is not a regular expression RE2 accepts"},
        {with("name = [ { xpath = \"//h1\" } ]", "name = [ { prefix = \"${secret}\" } ]"),
         "f.toml: fields.name[1].prefix: names ${secret}"},
        {with("book_url = { from = \"hit\" }", "book_url = { from = \"disk\" }"),
         "f.toml: fields.book_url.from: must be \"book\", \"hit\" or \"cover\""},
        {with("id = \"seventh\"", "id = \"../x\""), "f.toml: id: must be lower-case letters"},
        {with("[content]", "[manners]\nmax_requests = 0\n[content]"),
         "f.toml: manners.max_requests: must be from 1 to 100"},
        {with("name = \"第七\"", "name = \"第七\"\ncolour = \"red\""),
         "f.toml: colour: is not a key of this table"},
    };
    for (const auto& c : cases) {
        const SiteLoad load = loadSiteDefinition(c.text, "f.toml");
        EXPECT_FALSE(load.definition) << c.message;
        // `rfind(message, 0) == 0` checks only that the error starts with the expected text, so
        // the loader may append more detail.
        EXPECT_EQ(load.error.rfind(c.message, 0), 0u) << load.error;
    }
}

TEST(SiteCatalogue, UserFilesReplaceAddAndTurnOffWhileBadOnesAreSkipped) {
    const std::filesystem::path folder = testing::makeTempDirectory("user-sites");
    auto write = [&](const char* name, const std::string& text) {
        // Binary mode writes the text exactly as given, without newline translation.
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    write("a-seventh.toml", kGood);
    write("b-broken.toml", "id = \"broken\"\n[search\n");
    write("c-off.toml", with("id = \"seventh\"", "id = \"wuming\"\nenabled = false"));
    write("d-biqu.toml", with("id = \"seventh\"", "id = \"biqu\""));

    const SiteCatalogue catalogue = loadSiteCatalogue(folder);
    // Only `b-broken.toml` counts here; the disabled and replacing files load without error.
    ASSERT_EQ(catalogue.errors.size(), 1u);
    EXPECT_EQ(catalogue.errors[0].rfind((folder / "b-broken.toml").string() + ":2:", 0), 0u)
        << catalogue.errors[0];
    // Six built-ins plus `seventh` make seven. `d-biqu.toml` replaces `biqu` in place at index 1
    // instead of adding an eighth entry.
    ASSERT_EQ(catalogue.sites.size(), 7u);
    EXPECT_EQ(catalogue.sites[1].id, "biqu");
    EXPECT_EQ(catalogue.sites[1].origin, (folder / "d-biqu.toml").string());
    EXPECT_EQ(catalogue.sites[6].id, "seventh");
    const auto enabled = catalogue.enabled();
    // With `wuming` (index 3) left out, the order is zhixuan, biqu, dingdian, yuedu, quanshu,
    // seventh. That puts `yuedu` at 3 and `seventh` at 5.
    ASSERT_EQ(enabled.size(), 6u);
    EXPECT_EQ(catalogue.find("wuming")->enabled, false);
    EXPECT_EQ(enabled[3]->id, "yuedu");
    EXPECT_EQ(enabled[5]->id, "seventh");
}

}  // namespace
}  // namespace pel
