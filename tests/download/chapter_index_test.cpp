// The chapter index of each site: which links become chapters, their addresses and titles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download/download_start.h"
#include "loopback_server.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

using testing::AppFixture;
using testing::LoopbackServer;

// "{base}" and "{host}" stand for the server's address with and without the scheme.
std::string fill(std::string text, const LoopbackServer& server) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{base}", server.baseUrl()},
                              {"{host}", server.hostPort()}}) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

struct IndexCase {
    int site;
    const char* bookPath;
    const char* page;  // UTF-8
    std::vector<const char*> urls;
    std::vector<const char*> titles;  // UTF-8
    const char* method;
    const char* startMarker;  // UTF-8
    const char* endMarker;
};

const IndexCase kCases[] = {
    {2,
     "/2/book/",
     "<dl>\r\n<dt>最新章节</dt>\r\n<dd><a href=\"/2/1.html\">第一章 开端</a></dd>\r\n"
     "<dd><a href=\"http://{host}/2/2.html\">第二章</a></dd>\r\n"
     "<dd><a href=\"/2/3.html\">第二章</a></dd>\r\n</dl>\r\n",
     {"{host}/2/1.html", "http://{host}/2/2.html", "{host}/2/3.html"},
     {"第一章 开端", "第二章", "第二章"},
     "GET",
     "<div id=\"content\">",
     "<script>read3();</script><script>bdshare();</script>\r"},
    {3,
     "/3/book/",
     "<tr><td class=\"L\"><a href=\"1.html\">第一章</a></td>\r\n"
     "<td class=\"L\"><a href=\"2.html\">第二章</a></td></tr>\r\n",
     {"{base}/3/book/1.html", "{base}/3/book/2.html"},
     {"第一章", "第二章"},
     "GET",
     "<dd id=\"contents\">",
     "</dd>\r"},
    {4,
     "/4/book/",
     "<li><a href=\"0.html\">前言</a></li>\r\n<!--章节目录-->\r\n"
     "<li><a href=\"1.html\">第一章</a></li>\r\n<li><a href=\"2.html\">第二章</a></li>\r\n"
     "<div class=\"clear\"></div>\r\n<li><a href=\"9.html\">页脚</a></li>\r\n",
     {"{base}/4/book/1.html", "{base}/4/book/2.html"},
     {"第一章", "第二章"},
     "GET",
     "&nbsp;&nbsp;&nbsp;&nbsp;",
     "</div>\r"},
    {5,
     "/5/book/",
     "<li><a href=\"http://{host}/5/1.html\" title=\"第一章 标题\">第一章</a></li>\r\n"
     "<li><a href=\"http://{host}/5/2.html\" title=\"第二章\">第二章</a></li>\r\n",
     {"{host}/5/1.html", "{host}/5/2.html"},
     {"第一章 标题", "第二章"},
     "POST",
     "<div class=\"txt fon_size\" id=\"readcon\">\r",
     "阅读悦,阅读悦精彩!"},
    {6,
     "/6/book/",
     "<li><a href=\"http://{host}/6/1.html\" title=\"第一章\">链接一</a></li>\n"
     "<li><a href=\"/6/2.html\" title=\"第二章\">链接二</a></li>\n",
     {"http://{host}/6/1.html", "/6/2.html"},
     {"第一章", "第二章"},
     "POST",
     "style5();</script>",
     "<script type=\"text/javascript\">style6()"},
};

class ChapterIndex : public ::testing::Test {
  protected:
    LoopbackServer server;
    // Only site 2's base address and domain marker are pointed at the loopback server; the other
    // rows still fetch from it because build() makes every book address from server.baseUrl().
    AppFixture fixture{[this](AppSettings& s) {
        s.sites.baseUrl[2] = server.baseUrl();
        s.sites.domainMarker[2] = server.hostPort();
    }};

    // A job for the book at bookPath on `site`, with its index loaded.
    std::unique_ptr<DownloadJob> build(int site, const std::string& bookPath) {
        BookSource book;
        book.site = site;
        book.url = server.baseUrl() + bookPath;
        auto job = std::make_unique<DownloadJob>(book, JobManners{}, nullptr, false);
        // Only the index is loaded here, so each chapter's text stays empty and the job's done
        // count stays at zero.
        loadChapterIndex(fixture.app(), *job);
        return job;
    }
};

TEST_F(ChapterIndex, EachSiteRowGivesItsAddressesTitlesAndMarkers) {
    for (const IndexCase& c : kCases) {
        SCOPED_TRACE(c.site);
        // The page is sent GBK-encoded, and titles and markers are compared in GBK, because the
        // index keeps the site's bytes unconverted.
        server.page(c.bookPath, gbk(fill(c.page, server)));
        const auto job = build(c.site, c.bookPath);
        // ASSERT stops this row before indexing past a short table.
        ASSERT_EQ(job->chapters.size(), c.urls.size());
        for (std::size_t i = 0; i < c.urls.size(); ++i) {
            EXPECT_EQ(job->chapters[i].url, fill(c.urls[i], server)) << i;
            EXPECT_EQ(job->chapters[i].title, gbk(c.titles[i])) << i;
            EXPECT_EQ(job->chapters[i].text, Text()) << i;
        }
        // Sites 5 and 6 fetch their index with POST, the others with GET.
        EXPECT_EQ(server.lastMethodFor(c.bookPath), c.method);
        EXPECT_EQ(job->contentStart, gbk(c.startMarker));
        EXPECT_EQ(job->contentEnd, gbk(c.endMarker));
        EXPECT_EQ(job->done.load(), 0);
    }
}

// Each case breaks the "\r\n" of exactly one line the patterns rely on: the site 4 link line, the
// site 4 start and end markers, or the site 5 link line.
TEST_F(ChapterIndex, PatternsEndingInCarriageReturnFindNothingInBareLineFeeds) {
    // Site 4's cut markers and the site 4 and 5 patterns all end in "\r".
    const struct {
        int site;
        std::string page;
    } cases[] = {
        {4,
         "<!--章节目录-->\r\n<li><a href=\"1.html\">一</a></li>\n<div class=\"clear\"></div>\r\n"},
        {4, "<!--章节目录-->\n<li><a href=\"1.html\">一</a></li>\r\n<div class=\"clear\"></div>\n"},
        {5, "<li><a href=\"http://h/5/1.html\" title=\"一\">一</a></li>\n"},
    };
    for (const auto& c : cases) {
        server.page("/lf/", gbk(c.page));
        EXPECT_TRUE(build(c.site, "/lf/")->chapters.empty()) << c.page;
    }
}

TEST_F(ChapterIndex, AFailedIndexFetchGivesAnEmptyTable) {
    // The first check proves this page parses into three chapters, so the empty table for the
    // unserved "/missing/" path comes from the failed fetch rather than from the parser.
    server.page("/2/book/", gbk(fill(kCases[0].page, server)));
    ASSERT_EQ(build(2, "/2/book/")->chapters.size(), 3u);
    EXPECT_TRUE(build(2, "/missing/")->chapters.empty());
}

}  // namespace
}  // namespace pel
