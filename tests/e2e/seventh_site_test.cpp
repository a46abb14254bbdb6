// A seventh site, defined only by a file in a configuration folder, on a loopback site whose
// markup is unlike any built-in one (div-and-class pages read by XPath, UTF-8, a chapter index
// split over two pages): searched beside the six demo sites and downloaded end to end.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>

#include "app/site_trial.h"
#include "demo/demo_catalogue.h"
#include "download/download_start.h"
#include "search/loopback_site.h"
#include "search/result_page.h"
#include "search/search_run.h"
#include "sites/site_catalogue.h"
#include "sites/site_loader.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

using testing::DemoAppFixture;
using testing::LoopbackSite;

// Site definition loaded from the configuration folder. The constructor swaps "{BASE}" for the
// loopback address. A hit's relative href is made absolute by the resolve step. The introduction
// keeps its inner HTML so that "<br>" can be swapped for CR LF, which gives the "一段\r\n简介"
// expected below. The index reads one page after another through next_page. Chapter text is cut as
// HTML, then each "</p>" is swapped for CR LF and the result is trimmed.
const char* kDefinition = R"SITE(# A site of div-and-class pages, read with XPath.
id = "seventh"
name = "第七"
base_url = "{BASE}"

[search]
url = "${base}/search?q=${keyword}"
keyword = "utf-8"
charset = "utf-8"
hit = [ { xpath = "//div[@class='item']/a[@class='book']/@href" }, { resolve = true } ]
caption = "七：《${name}》作者：${author}"

[book]
charset = "utf-8"

[fields]
name = [ { xpath = "//h1[@class='title']" } ]
author = [ { xpath = "//span[@class='author']" } ]
latest_chapter = [ { xpath = "//p[@class='latest']/a" } ]
introduction = [ { xpath = "//div[@class='intro']", html = true }, { replace = ["<br>", "\r\n"] } ]
cover = [ { xpath = "//img[@class='cover']/@src" }, { resolve = true } ]
book_url = [ { xpath = "//a[@class='index']/@href" }, { resolve = true } ]

[index]
items = "//ul[@class='chapters']/li/a"
link = "@href"
title = "normalize-space(.)"
chapter_url = [ { resolve = true } ]
next_page = [ { xpath = "//a[@class='next']/@href" }, { resolve = true } ]

[content]
cut = [ { xpath = "//div[@id='text']", html = true } ]
clean = [ { replace = ["</p>", "\r\n"] }, { trim = true } ]
)SITE";

// Each page declares UTF-8, matching the charset the definition gives for both search and book
// pages.
std::string page(const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body +
           "</body></html>";
}

// The constructor serves every page first and then writes the definition with the loopback's real
// address, so the loaded catalogue points at pages that already answer.
class SeventhSite : public ::testing::Test {
  protected:
    SeventhSite() {
        // The one hit links to "/book/7/". The search step resolves that path against the search
        // page's address.
        web.serve("/search", page("<div class=\"results\"><div class=\"item\">"
                                  "<a class=\"book\" href=\"/book/7/\">第七本书</a></div></div>"));
        // The cover's "../../cover/7.jpg", resolved from /book/7/, becomes /cover/7.jpg. The index
        // link "index" becomes /book/7/index. Both are checked in the first test.
        web.serve("/book/7/",
                  page("<div class=\"info\"><h1 class=\"title\">第七本书</h1>"
                       "<span class=\"author\">柳七</span><p class=\"latest\"><a>第三章 终</a></p>"
                       "<div class=\"intro\">一段<br>简介</div>"
                       "<img class=\"cover\" src=\"../../cover/7.jpg\"></div>"
                       "<a class=\"index\" href=\"index\">目录</a>"));
        // The first index page holds two chapters and a next link. The padded title " 第一章 始 "
        // comes back as "第一章 始" through normalize-space.
        web.serve("/book/7/index",
                  page("<ul class=\"chapters\"><li><a href=\"c1.html\"> 第一章 始 </a></li>"
                       "<li><a href=\"c2.html\">第二章 中</a></li></ul>"
                       "<a class=\"next\" href=\"index2\">下一页</a>"));
        // The second index page links by an absolute path and has no next link, so the index ends
        // here with three chapters in all.
        web.serve("/book/7/index2",
                  page("<ul class=\"chapters\"><li><a href=\"/book/7/c3.html\">第三章 终</a></li>"
                       "</ul>"));
        // Every chapter page holds two paragraphs. The second paragraph carries an HTML entity.
        for (const char* n : {"1", "2", "3"}) {
            web.serve(std::string("/book/7/c") + n + ".html",
                      page(std::string("<div class=\"chapter\"><div id=\"text\"><p>第") + n +
                           "章的第一段</p><p>第二段&amp;完</p></div></div>"));
        }
        // The cover image that the slot's coverUrl points to.
        web.serve("/cover/7.jpg", "\xFF\xD8\xFF\xE0 picture");

        const std::filesystem::path config = testing::makeTempDirectory("seventh-config");
        const std::filesystem::path folder = config / "Pelnoria" / "sites";
        std::filesystem::create_directories(folder);
        std::string text = kDefinition;
        // 6 is the length of "{BASE}". Only the first occurrence is replaced.
        text.replace(text.find("{BASE}"), 6, web.base());
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(folder / "seventh.toml", std::ios::binary) << text;
        catalogue = std::make_shared<const SiteCatalogue>(loadSiteCatalogue(folder));
        // The definition text is kept so that a test can load an altered copy.
        definitionText = text;
    }

    std::string definitionText;

    LoopbackSite web;
    std::shared_ptr<const SiteCatalogue> catalogue;
};

// Reads the whole file as raw bytes.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SeventhSite, IsSearchedBesideTheSixAndDownloadedEndToEnd) {
    // Google Test evaluates the streamed message only when the assertion fails, so front() is
    // never called on an empty list.
    ASSERT_TRUE(catalogue->errors.empty()) << catalogue->errors.front();
    // The app searches the six demo sites plus this catalogue's site.
    DemoAppFixture f([&](AppSettings& s) { s.siteCatalogue = catalogue; });
    AppState& app = f.app();
    f.window().recordUserText(Control::SearchBox, demo::bookByRole("everywhere").name);

    // The search box holds the demo book's name. The seventh site answers the same query, because
    // its search page ignores the query string.
    startSearch(app);
    ASSERT_TRUE(f.waitIdle());
    EXPECT_EQ(app.search.searchProgress.load(), 8);
    EXPECT_EQ(f.window().textsOf(Control::StatusLabel).back(), gbk("正在搜索：8/7"));
    // The keyword is percent-encoded as UTF-8, following the definition's keyword = "utf-8".
    EXPECT_EQ(web.targets().front(),
              "/search?q=" + urlEncodeUtf8(demo::bookByRole("everywhere").name));

    // The seventh site's result fills slot 7.
    const ResultSlot slot = app.search.resultSlots[7].get();
    EXPECT_EQ(slot.name, gbk("第七本书"));
    EXPECT_EQ(slot.author, gbk("柳七"));
    EXPECT_EQ(slot.latestChapter, gbk("第三章 终"));
    EXPECT_EQ(slot.introduction, gbk("一段\r\n简介"));
    EXPECT_EQ(slot.coverUrl, web.base() + "/cover/7.jpg");
    EXPECT_EQ(slot.bookUrl, web.base() + "/book/7/index");
    const Text resultPage = readFile(resultPagePath(app));
    // The result page carries the caption template filled with the hit's name and author, beside
    // the cover.
    EXPECT_TRUE(containsText(resultPage,
                             resultLine(slot.coverUrl, gbk("七：《第七本书》作者：柳七"), "7")));
    std::vector<Text> lines;
    // One "<img src=" line is written for each site that found the book, and seven are expected.
    EXPECT_EQ(textBetweenAll(resultPage, "<img src=", "\r\n", lines), 7);

    // The seventh thumbnail's click selects the seventh site, and its download saves the book.
    EXPECT_EQ(onBeforeNavigate(app, f.dir() / "7"), Navigation::Refuse);
    EXPECT_EQ(app.search.selectedSite.load(), 7);
    EXPECT_EQ(f.window().text(Control::NameBox), gbk("第七本书"));
    startDownload(app);
    ASSERT_TRUE(f.waitIdle());
    // Three chapters were listed, and all of them saved.
    const std::vector<Text> labels = f.window().textsOf(Control::StatusLabel);
    // Three chapters from two index pages give exactly one "3/ 3" saving label.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), gbk("正在保存：3/ 3")), 1);
    // The book is saved as "name-author.txt" in the book folder.
    const Text book = readFile(app.settings.bookDirectory / gbkToUtf8(gbk("第七本书-柳七.txt")));
    for (const char* text :
         {"第一章 始", "第1章的第一段", "第二章 中", "第三章 终", "第3章的第一段\r\n第二段完"}) {
        EXPECT_TRUE(containsText(book, gbk(text))) << text << "\n" << gbkToUtf8(book);
    }
}

TEST_F(SeventhSite, TheRuleTesterShowsEveryStepAndWhereABrokenOneFindsNothing) {
    const AppSettings settings = testing::testSettings(testing::makeTempDirectory("try-site"));
    const SiteDefinition* seventh = catalogue->find("seventh");
    ASSERT_NE(seventh, nullptr);
    std::string report;
    // The keyword is sent percent-encoded as UTF-8, as in the first report line below.
    EXPECT_TRUE(trySite(settings, *seventh, gbk("第七"), report));
    for (const std::string& line :
         {"search: GET " + web.base() + "/search?q=%E7%AC%AC%E4%B8%83",
          "hit: " + web.base() + "/book/7/", std::string("name: 第七本书"),
          std::string("author: 柳七"), "book address: " + web.base() + "/book/7/index",
          std::string("chapters on the first index page: 2"),
          "  first: 第一章 始 " + web.base() + "/book/7/c1.html",
          "  last: 第二章 中 " + web.base() + "/book/7/c2.html", std::string("  第1章的第一段")}) {
        // Each expected line must appear whole, including its newline.
        EXPECT_NE(report.find(line + "\n"), std::string::npos) << line << "\n" << report;
    }

    // The site renamed its title class: the tester names the step and shows its input.
    std::string broken = definitionText;
    // 18 is the length of "h1[@class='title']". The renamed class makes the name step match
    // nothing.
    broken.replace(broken.find("h1[@class='title']"), 18, "h1[@class='name']");
    const SiteLoad load = loadSiteDefinition(broken, "broken.toml");
    // A wrong XPath still loads; only the tester reveals it.
    ASSERT_TRUE(load.definition) << load.error;
    report.clear();
    trySite(settings, *load.definition, gbk("第七"), report);
    // The report names the failing step by number and kind and begins quoting the page it
    // searched.
    EXPECT_NE(report.find("name: nothing: step 1 (xpath) found nothing in: <!DOCTYPE html>"),
              std::string::npos)
        << report;
}

}  // namespace
}  // namespace pel
