/*
 * Tests the step pipeline that `cutText` runs over a page's text, plus `resolveLink`. Each step
 * list is loaded by placing it as the `name` field of a minimal link-kind definition and taking
 * the first field's steps back out. `StepContext` supplies the `${...}` values and, when given,
 * the page address used for relative links. Inputs and expected results pass through `gbk()`, so
 * the steps are checked on converted bytes, not on the UTF-8 literals.
 */
#include <gtest/gtest.h>

#include "sites/link_resolve.h"
#include "sites/site_loader.h"
#include "sites/site_steps.h"
#include "text/encoding.h"

namespace pel {
namespace {

// One step list in TOML, as a definition's field would hold it.
Steps stepsFrom(const std::string& list) {
    // The search and `book_url` entries are only there to make the definition complete. The raw
    // list text is appended as the value of `name`, so it must be a valid TOML array.
    const std::string file = R"(id = "t"
base_url = "http://127.0.0.1:1"
kind = "link"
[search]
url = "${base}/s?q=${keyword}"
hit = [ { set = "x" } ]
caption = "c"
[fields]
book_url = [ { set = "x" } ]
name = )" + list + "\n";
    const SiteLoad load = loadSiteDefinition(file, "steps.toml");
    EXPECT_TRUE(load.definition) << load.error;
    // On a load failure this returns an empty `Steps` after the expectation records the error, so
    // the remaining cases still run.
    return load.definition ? load.definition->bookName.at(0).steps : Steps{};
}

struct StepCase {
    const char* what;
    const char* steps;  // TOML
    const char* input;  // UTF-8
    const char* expected;
};

// Some cases fix ordering rules. In "replace, pairs in order", "ab" becomes "bb" and then "cc"
// because each pair works on the previous result. With `split` and `take = [2, 1]`, the second
// piece is used, or the first when the second is empty or missing. A `default` that fills an empty
// text ends the list: the later `suffix` is not applied, yet it is applied when text was already
// present.
TEST(SiteSteps, EachStepCutsAsTheTextHelpersDo) {
    const StepCase cases[] = {
        {"between", R"([ { between = ["<h1>", "</h1>"] } ])", "a<h1>书名</h1>b", "书名"},
        {"between, missing marker", R"([ { between = ["<h1>", "</h1>"] } ])", "a<h1>书名", ""},
        {"between ignoring case", R"([ { between = ["<H1>", "</h1>"], ignore_case = true } ])",
         "<h1>x</h1>", "x"},
        {"between_all, second piece", R"([ { between_all = ["<i>", "</i>"], take = 2 } ])",
         "<i> a </i><i> b </i>", "b"},
        {"between_all, all joined",
         R"([ { between_all = ["<i>", "</i>"], all = true, join = "," } ])", "<i>a</i><i>b</i>",
         "a,b"},
        {"match, group of match n", R"([ { match = "<b>(.)(.)</b>", n = 2, group = 2 } ])",
         "<b>12</b><b>34</b>", "4"},
        {"match ignores case", R"([ { match = "<B>(.*?)</B>" } ])", "<b>甲</b>", "甲"},
        {"match that does not exist", R"([ { match = "<b>(.*?)</b>", n = 3 } ])", "<b>1</b>", ""},
        {"need_matches passes", R"([ { need_matches = "a", count = 2 }, { suffix = "!" } ])", "aa",
         "aa!"},
        {"need_matches stops", R"([ { need_matches = "a", count = 3 }, { set = "x" } ])", "aa", ""},
        {"remove, several", R"([ { remove = [" ", "&nbsp;"] } ])", "a b&nbsp;c", "abc"},
        {"remove ignoring case", R"([ { remove = "&NBSP;", ignore_case = true } ])", "a&nbsp;b",
         "ab"},
        {"remove is case-sensitive", R"([ { remove = "&NBSP;" } ])", "a&nbsp;b", "a&nbsp;b"},
        {"replace", R"([ { replace = ["<br/>", "\r\n"] } ])", "a<br/>b", "a\r\nb"},
        {"replace, pairs in order", R"([ { replace = [["a", "b"], ["b", "c"]] } ])", "ab", "cc"},
        {"regex_replace with a group", R"([ { regex_replace = ["第(\\d+)章", "[$1]"] } ])",
         "第12章", "[12]"},
        {"trim", R"([ { trim = true } ])", "　 书 　", "书"},
        {"up_to_last_slash", R"([ { up_to_last_slash = true } ])", "/a/b/c.html", "/a/b/"},
        {"up_to_last_slash without one", R"([ { up_to_last_slash = true } ])", "abc", ""},
        {"prefix", R"([ { prefix = "http://h" } ])", "/p", "http://h/p"},
        {"prefix kept off", R"([ { prefix = "http://h", unless_contains = "h.cn" } ])",
         "http://h.cn/p", "http://h.cn/p"},
        {"suffix", R"([ { suffix = "/" } ])", "a", "a/"},
        {"split, first non-empty of two", R"([ { split = "》正文", take = [2, 1] } ])",
         "卷一》正文第一章》正文", "第一章"},
        {"split, falls back", R"([ { split = "》正文", take = [2, 1] } ])", "卷一》正文", "卷一"},
        {"default when empty",
         R"([ { between = ["<i>", "</i>"] }, { default = "无" }, { suffix = "!" } ])", "x", "无"},
        {"default passes a text", R"([ { default = "无" }, { suffix = "!" } ])", "有", "有!"},
        {"need stops", R"([ { need = true }, { set = "x" } ])", "", ""},
        {"set", R"([ { set = "- - -" } ])", "abc", "- - -"},
        {"xpath text", R"([ { xpath = "//div[@class='t']/h1" } ])",
         "<html><body><div class=\"t\"><h1>书 名</h1></div></body></html>", "书 名"},
        {"xpath attribute, second item", R"([ { xpath = "//a/@href", take = 2 } ])",
         "<a href=\"/1\">一</a><a href=\"/2\">二</a>", "/2"},
        {"xpath inner html", R"([ { xpath = "//div[@id='c']", html = true } ])",
         "<div id=\"c\">甲<br>乙</div>", "甲<br>乙"},
        {"xpath on broken markup", R"([ { xpath = "//p[2]" } ])", "<div><p>一<p>二</div>", "二"},
        {"xpath string result", R"T([ { xpath = "count(//li)" } ])T", "<ul><li>a<li>b</ul>", "2"},
        {"meta by property", R"([ { meta = "og:title" } ])",
         "<head><meta property=\"og:title\" content=\"书\"/></head>", "书"},
        {"meta by name", R"([ { meta = "description" } ])",
         "<head><meta name=\"description\" content=\"简介\"></head>", "简介"},
    };
    // No `${...}` values are needed for these cases, so one empty set is shared.
    const StepValues values;
    for (const StepCase& c : cases) {
        StepContext context(values);
        // Only input and expected text are converted; the TOML steps stay UTF-8 as loaded.
        EXPECT_EQ(cutText(stepsFrom(c.steps), gbk(c.input), context), gbk(c.expected)) << c.what;
    }
}

TEST(SiteSteps, ValuesAndLinksComeFromTheContext) {
    const StepValues values = {{"base", "http://127.0.0.1:9"}, {"book", "http://h/b/"}};
    StepContext context(values, "http://h/dir/page.html?x=1");
    EXPECT_EQ(cutText(stepsFrom(R"([ { prefix = "${base}" } ])"), "/p", context),
              "http://127.0.0.1:9/p");
    EXPECT_EQ(cutText(stepsFrom(R"([ { prefix = "${book}" } ])"), "1.html", context),
              "http://h/b/1.html");
    EXPECT_EQ(cutText(stepsFrom(R"([ { resolve = true } ])"), "../2.html", context),
              "http://h/2.html");
}

TEST(SiteSteps, PickTakesTheHitNamedAsTheTitleElseOneHoldingItElseTheFirst) {
    // The three paths are the row XPath, then the link and the link text, each relative to a row.
    const Steps pick = stepsFrom(R"([ { pick = ["//tr", "td/a/@href", "td/a"] } ])");
    // The title is converted like the page so the comparison is made in the same encoding.
    const StepValues values = {{"title", gbk("星河")}};
    const struct {
        const char* rows;
        const char* expected;
    } cases[] = {
        {"<tr><td><a href=\"/1\">星河外传</a></td></tr><tr><td><a href=\"/2\"> 星河 </a></td></tr>",
         "/2"},
        {"<tr><td><a href=\"/1\">旧梦</a></td></tr><tr><td><a href=\"/2\">星河外传</a></td></tr>",
         "/2"},
        {"<tr><td><a href=\"/1\">旧梦</a></td></tr><tr><td><a href=\"/2\">远山</a></td></tr>",
         "/1"},
        {"<p>no hits</p>", ""},
    };
    for (const auto& c : cases) {
        StepContext context(values);
        // The expected links are plain ASCII, so they are not converted.
        EXPECT_EQ(cutText(pick, gbk(std::string("<table>") + c.rows + "</table>"), context),
                  c.expected)
            << c.rows;
    }
}

// Cases show that `//x/y` keeps the page's scheme but drops host and port, and that `?p=2`
// replaces only the query. They also show that a host with no path is treated as `/`, and that
// `..` from `/a/` reaches the root.
TEST(LinkResolve, MakesLinksWholeAsABrowserDoes) {
    const struct {
        const char* page;
        const char* link;
        const char* expected;
    } cases[] = {
        {"http://h/a/b.html", "c.html", "http://h/a/c.html"},
        {"http://h/a/b.html", "/c.html", "http://h/c.html"},
        {"http://h/a/b/", "../c/./d.html", "http://h/a/c/d.html"},
        {"https://h:8/a", "//x/y", "https://x/y"},
        {"http://h/a/b.html", "https://o/p", "https://o/p"},
        {"http://h/a/b.html?q", "?p=2", "http://h/a/b.html?p=2"},
        {"http://h", "c.html", "http://h/c.html"},
        {"http://h/a/", "..", "http://h/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveLink(c.page, c.link), c.expected) << c.page << " + " << c.link;
}

}  // namespace
}  // namespace pel
