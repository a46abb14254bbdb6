// A site that answers a chapter or its index with an error status: the page may be in the
// site's own layout with the content markers in it, yet it is no chapter. It is retried and
// counted empty like any failed fetch, never kept in the chapter cache, and the next download
// fetches it again once the site answers 200.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "download/download_start.h"
#include "loopback_server.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::LoopbackServer;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A site 2 chapter page around `body`, content markers included.
std::string chapterPage(const std::string& body) {
    return gbk("<html>\r\n<div id=\"content\">&nbsp;&nbsp;" + body +
               "<br />\r\n<script>read3();</script><script>bdshare();</script>\r\n</div>\r\n"
               "</html>");
}

class ErrorAnswers : public ::testing::Test {
  protected:
    static constexpr int kChapters = 4;

    LoopbackServer server;
    const fs::path cacheDir = testing::makeTempDirectory("error-answers") / "chapters";
    std::unique_ptr<AppFixture> fixture = std::make_unique<AppFixture>([&](AppSettings& s) {
        s.sites.baseUrl[2] = server.baseUrl();
        s.sites.domainMarker[2] = server.hostPort();
        s.chapterCacheDirectory = cacheDir;
    });
    // Chapters (bit i: chapter i) whose answer is an error status while set; read by the
    // server.
    std::atomic<unsigned> busy{0};

    std::string chapterPath(int i) const { return "/b/" + std::to_string(i) + ".html"; }

    // Chapters 1..kChapters; a busy chapter answers 429 or 503 with a rate-limit notice in
    // the chapter layout.
    void offerBook() {
        std::string index = "<html>\r\n<dl>\r\n";
        for (int i = 1; i <= kChapters; ++i) {
            const std::string n = std::to_string(i);
            index += "<dd><a href=\"" + chapterPath(i) + "\">第" + n + "章</a></dd>\r\n";
            server.handle(chapterPath(i), [this, i](const std::string&, int) {
                return (busy.load() >> i) & 1u ? chapterPage("请求过于频繁，请稍后再试。")
                                               : chapterPage("正文" + std::to_string(i) + "。");
            });
        }
        server.page("/b/", gbk(index + "</dl>\r\n</html>\r\n"));
    }

    void setBusy(const std::set<int>& chapters) {
        unsigned bits = 0;
        for (int i = 1; i <= kChapters; ++i) {
            const bool isBusy = chapters.count(i) != 0;
            bits |= isBusy ? 1u << i : 0u;
            server.status(chapterPath(i), !isBusy ? 0 : (i % 2 == 0 ? 429 : 503));
        }
        busy = bits;
    }

    void download() {
        ResultSlot slot;
        slot.bookUrl = server.baseUrl() + "/b/";
        slot.name = gbk("繁忙");
        fixture->app().search.resultSlots[2].set(slot);
        fixture->app().search.selectedSite.store(2);
        fixture->window().clear();
        startDownload(fixture->app());
        ASSERT_TRUE(fixture->waitIdle());
        EXPECT_FALSE(fixture->app().download.downloadInProgress.load());
    }

    std::string savedBook() const {
        return gbkToUtf8(Text(readFile(fixture->dir() / gbkToUtf8(gbk("繁忙.txt")))));
    }

    std::string expectedBook(const std::set<int>& empty) const {
        std::string book;
        for (int i = 1; i <= kChapters; ++i) {
            const std::string n = std::to_string(i);
            book += "第" + n + "章\r\n" + (empty.count(i) ? "" : "正文" + n + "。\r\n") + "\r\n";
        }
        return book;
    }

    std::vector<int> chapterRequests() const {
        std::vector<int> requests;
        for (int i = 1; i <= kChapters; ++i)
            requests.push_back(server.requestsFor(chapterPath(i)));
        return requests;
    }
};

TEST_F(ErrorAnswers, ABusyChapterIsRetriedCountedEmptyNotCachedAndHealedNextTime) {
    offerBook();
    setBusy({2, 3});
    download();
    EXPECT_EQ(savedBook(), expectedBook({2, 3}));
    EXPECT_EQ(fixture->app().bannerText.get(), gbk("保存成功 2章为空"));
    // The first try and two retries for each busy chapter.
    EXPECT_EQ(chapterRequests(), (std::vector<int>{1, 3, 3, 1}));

    // The site answers again: only the two chapters are asked for, and the book is whole.
    setBusy({});
    download();
    EXPECT_EQ(chapterRequests(), (std::vector<int>{1, 4, 4, 1}));
    EXPECT_EQ(savedBook(), expectedBook({}));
    EXPECT_EQ(fixture->app().bannerText.get(), gbk("保存成功"));

    // Now every chapter is in the cache.
    download();
    EXPECT_EQ(chapterRequests(), (std::vector<int>{1, 4, 4, 1}));
    EXPECT_EQ(savedBook(), expectedBook({}));
}

TEST_F(ErrorAnswers, AnIndexAnsweringAnErrorStatusIsNoIndex) {
    offerBook();
    server.status("/b/", 500);
    download();
    EXPECT_EQ(fixture->app().bannerText.get(), gbk("目录获取失败"));
    EXPECT_EQ(chapterRequests(), std::vector<int>(kChapters, 0));
    EXPECT_FALSE(fs::exists(fixture->dir() / gbkToUtf8(gbk("繁忙.txt"))));
}

}  // namespace
}  // namespace pel
