// Whole downloads through the recording window against a loopback site: the saved book byte
// for byte, the worker cap, retries, and the banners that end a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "core/folder_choice.h"
#include "core/shutdown.h"
#include "download/download_start.h"
#include "loopback_server.h"
#include "sites/site_catalogue.h"
#include "sites/site_loader.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

using testing::AppFixture;
using testing::LoopbackServer;

struct Chapter {
    std::string title;  // UTF-8
    std::string body;   // UTF-8, as the page holds it between the markers
};

std::string site2Index(const std::string& book, const std::vector<Chapter>& chapters) {
    std::string page = "<html>\r\n<dl>\r\n";
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        page += "<dd><a href=\"/" + book + "/" + std::to_string(i + 1) + ".html\">" +
                chapters[i].title + "</a></dd>\r\n";
    }
    return gbk(page + "</dl>\r\n</html>\r\n");
}

std::string site2Chapter(const Chapter& chapter) {
    return gbk("<html>\r\n<h1>" + chapter.title + "</h1>\r\n<div id=\"content\">" + chapter.body +
               "<script>read3();</script><script>bdshare();</script>\r\n</div>\r\n</html>");
}

// `count` chapters of some 1.8 KB each in GBK (more than 64 KiB from 40 on), and in `expected`
// the text book they make.
std::vector<Chapter> longBook(int count, std::string& expected) {
    std::string body;
    for (int k = 0; k < 600; ++k)
        body += "字";
    std::vector<Chapter> chapters;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        chapters.push_back({"第" + n + "章", body + n});
        expected += "第" + n + "章\r\n" + body + n + "\r\n";
    }
    return chapters;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Download : public ::testing::Test {
  protected:
    LoopbackServer server;
    AppFixture fixture{[this](AppSettings& s) { useServer(s); }};

    void useServer(AppSettings& s) {
        s.sites.baseUrl[2] = server.baseUrl();
        s.sites.domainMarker[2] = server.hostPort();
    }

    // An app of its own whose thread starts numbered as `refuse` picks fail.
    std::unique_ptr<AppFixture> appRefusing(std::function<bool(int)> refuse) {
        return appWith(
            [&](AppSettings& s) { s.threadStarter = testing::refusingStarter(std::move(refuse)); });
    }

    // An app of its own on the same site with changed settings, slot 2 selected as here.
    std::unique_ptr<AppFixture> appWith(const testing::SettingsAdjust& adjust) {
        auto local = std::make_unique<AppFixture>([&](AppSettings& s) {
            useServer(s);
            adjust(s);
        });
        local->app().search.resultSlots[2].set(app().search.resultSlots[2].get());
        local->app().search.selectedSite.store(2);
        return local;
    }

    AppState& app() { return fixture.app(); }

    // Serves the book on site 2 and puts it in slot 2 as the search would have.
    void offerBook(const std::string& book, const std::vector<Chapter>& chapters, const char* name,
                   const char* author) {
        server.page("/" + book + "/", site2Index(book, chapters));
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            server.page("/" + book + "/" + std::to_string(i + 1) + ".html",
                        site2Chapter(chapters[i]));
        }
        ResultSlot slot;
        slot.bookUrl = server.baseUrl() + "/" + book + "/";
        slot.name = gbk(name);
        slot.author = gbk(author);
        app().search.resultSlots[2].set(slot);
        app().search.selectedSite.store(2);
    }

    void downloadAndWait() { downloadAndWait(fixture); }
    static void downloadAndWait(AppFixture& f) {
        startDownload(f.app());
        ASSERT_TRUE(f.waitIdle());
        EXPECT_FALSE(f.app().download.downloadInProgress.load());
    }

    std::vector<Text> labelsContaining(const char* utf8) {
        std::vector<Text> found;
        for (const Text& t : fixture.window().textsOf(Control::StatusLabel)) {
            if (t.find(gbk(utf8)) != Text::npos)
                found.push_back(t);
        }
        return found;
    }
};

TEST_F(Download, SavesTheCleanedBookByteForByte) {
    offerBook("b1",
              {{"第一章 开端", "第一章 开端<br />\r\n&nbsp;&nbsp;&nbsp;&nbsp;他走进门。<br />\r\n"},
               {"第二章 夜", "<p>天黑了&hellip;</p><br />\r\n(本章完)"},
               {"第三章", "结尾。"}},
              "书/名", "作者*");
    downloadAndWait();

    const std::string expected =
        gbk("第一章 开端\r\n\r\n他走进门。\r\n\r\n"
            "第二章 夜\r\n天黑了</p>\r\n\r\n"
            "第三章\r\n结尾。\r\n");
    const std::filesystem::path file = fixture.dir() / gbkToUtf8(gbk("书名-作者.txt"));
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(app().bannerText.get(), gbk("保存成功"));
    EXPECT_EQ(fixture.shell().exploredDirectories(),
              std::vector<std::string>{fixture.dir().string()});
    EXPECT_EQ(labelsContaining("正在保存：3/ 3").size(), 1u);

    const std::vector<PropertyWrite> writes = fixture.window().writes();
    ASSERT_FALSE(writes.empty());
    // The download shows its label and frame first, and its fill reaches the end.
    EXPECT_EQ(writes[0].control, Control::StatusLabel);
    EXPECT_EQ(writes[0].property, Property::Visible);
    EXPECT_EQ(writes[1].control, Control::ProgressFrame);
    // The fill starts empty, whatever an earlier download or banner left in it.
    const auto firstFill = std::find_if(writes.begin(), writes.end(), [](const PropertyWrite& w) {
        return w.control == Control::ProgressFill && w.property == Property::Width;
    });
    ASSERT_NE(firstFill, writes.end());
    EXPECT_EQ(firstFill->number, 0);
    bool fullFill = false;
    for (const PropertyWrite& w : writes) {
        if (w.control == Control::ProgressFill && w.property == Property::Width &&
            w.number == 273) {
            fullFill = true;
        }
    }
    EXPECT_TRUE(fullFill);
}

// The built-in sites with site 2 asking, in its manners, for at most `maxRequests` at once.
std::shared_ptr<const SiteCatalogue> site2WithManners(const std::string& manners) {
    SiteCatalogue catalogue = builtInCatalogue();
    const std::string text = std::string(builtInSiteFiles().at(1).text) + "\n[manners]\n" + manners;
    SiteLoad load = loadSiteDefinition(text, "biqu.toml");
    EXPECT_TRUE(load.definition) << load.error;
    putSite(catalogue, std::move(*load.definition));
    return std::make_shared<const SiteCatalogue>(std::move(catalogue));
}

TEST_F(Download, ASiteLimitedToFourRequestsNeverHasMoreInFlight) {
    std::vector<Chapter> chapters;
    for (int i = 1; i <= 30; ++i)
        chapters.push_back({"第" + std::to_string(i) + "章", "正文"});
    offerBook("polite", chapters, "慢书", "某人");
    // Answers wait until four are held at once: a fifth would show in the count.
    server.gateAt("/polite/", 4, 2000, 5);
    auto local =
        appWith([](AppSettings& s) { s.siteCatalogue = site2WithManners("max_requests = 4\n"); });
    downloadAndWait(*local);
    EXPECT_EQ(server.maxConcurrent(), 4);
    // All thirty chapters done and saved whole.
    EXPECT_EQ(local->app().bannerText.get(), gbk("保存成功"));
    int saving30 = 0;
    for (const Text& label : local->window().textsOf(Control::StatusLabel))
        saving30 += label == gbk("正在保存：30/ 30") ? 1 : 0;
    EXPECT_EQ(saving30, 1);
}

TEST_F(Download, NeverRunsMoreThanTheCapAndJoinsInIndexOrder) {
    std::vector<Chapter> chapters;
    std::string expected;
    for (int i = 1; i <= 250; ++i) {
        const std::string n = std::to_string(i);
        chapters.push_back({"第" + n + "章", "正文" + n + "<br />\r\n"});
        expected += "第" + n + "章\r\n正文" + n + "\r\n\r\n";
    }
    offerBook("big", chapters, "长书", "某人");
    // Chapter answers wait until 100 are held at once: a cap that let more through would
    // show a higher count, one that let fewer through would time the gate out below 100.
    server.gateAt("/big/", 100, 5000, 5);
    downloadAndWait();

    EXPECT_EQ(server.maxConcurrent(), 100);
    EXPECT_EQ(readFile(fixture.dir() / gbkToUtf8(gbk("长书-某人.txt"))), gbk(expected));
    EXPECT_EQ(fixture.shell().exploredDirectories().size(), 1u);
    int mostWorkers = 0;
    for (const Text& label : labelsContaining("/ 线程：")) {
        const std::size_t at = label.rfind(gbk("："));
        mostWorkers = std::max(mostWorkers, std::stoi(label.substr(at + 2)));
    }
    EXPECT_LE(mostWorkers, 100);
    EXPECT_GT(mostWorkers, 1);
}

// A job capped at 4 (a site that allows no more) never has a fifth chapter in flight, and its
// label never counts more than 4.
TEST_F(Download, ACapOfFourNeverSeesAFifthRequest) {
    std::vector<Chapter> chapters;
    std::string expected;
    for (int i = 1; i <= 30; ++i) {
        const std::string n = std::to_string(i);
        chapters.push_back({"第" + n + "章", "文" + n});
        expected += "第" + n + "章\r\n文" + n + "\r\n";
    }
    offerBook("four", chapters, "四", "");
    server.gateAt("/four/", 4, 5000, 5);
    auto owned = appWith([](AppSettings& s) { s.maxChapterWorkers = 4; });
    AppFixture& local = *owned;
    downloadAndWait(local);

    EXPECT_EQ(server.maxConcurrent(), 4);
    EXPECT_EQ(readFile(local.dir() / gbkToUtf8(gbk("四.txt"))), gbk(expected));
    int labels = 0;
    for (const Text& label : local.window().textsOf(Control::StatusLabel)) {
        const std::size_t at = label.rfind(gbk("线程："));
        if (at == Text::npos)
            continue;
        ++labels;
        EXPECT_LE(std::stoi(label.substr(at + gbk("线程：").size())), 4) << gbkToUtf8(label);
    }
    EXPECT_GE(labels, 30);
}

TEST_F(Download, OneSaveWhateverTheFinishingOrderAndASecondDownloadCountsFromZero) {
    offerBook("first", {{"一", "甲"}, {"二", "乙"}}, "前书", "");
    downloadAndWait();
    EXPECT_EQ(readFile(fixture.dir() / gbkToUtf8(gbk("前书.txt"))),
              gbk("一\r\n甲\r\n二\r\n乙\r\n"));

    // The later chapters answer first, so the last chapter is not the last to finish.
    std::vector<Chapter> chapters;
    std::string expected;
    for (int i = 1; i <= 5; ++i) {
        chapters.push_back({"章" + std::to_string(i), "文" + std::to_string(i)});
        expected += "章" + std::to_string(i) + "\r\n文" + std::to_string(i) + "\r\n";
    }
    offerBook("second", chapters, "", "后者");
    for (int i = 1; i <= 5; ++i) {
        const std::string page = site2Chapter(chapters[i - 1]);
        server.handle("/second/" + std::to_string(i) + ".html", [page, i](const std::string&, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds((6 - i) * 30));
            return page;
        });
    }
    fixture.window().clear();
    downloadAndWait();

    EXPECT_EQ(readFile(fixture.dir() / gbkToUtf8(gbk("后者.txt"))), gbk(expected));
    EXPECT_EQ(fixture.shell().exploredDirectories().size(), 2u);
    EXPECT_EQ(labelsContaining("正在保存：5/ 5").size(), 1u);
    const std::vector<Text> progress = labelsContaining("/ 5/ 线程：");
    ASSERT_FALSE(progress.empty());
    for (const Text& label : progress) {
        EXPECT_LE(std::stoi(label), 5) << label;
    }
}

// The same book again, unchanged: the file on disk already holds it and is left as it is (the
// same file, not a copy put in its place); a changed book replaces it.
TEST_F(Download, ABookDownloadedAgainUnchangedLeavesItsFileInPlace) {
    // Over 64 KiB, so that the comparison with the file runs over several blocks.
    std::string expected;
    const std::vector<Chapter> chapters = longBook(60, expected);
    offerBook("same", chapters, "同书", "");
    const std::filesystem::path file = fixture.dir() / gbkToUtf8(gbk("同书.txt"));
    downloadAndWait();
    ASSERT_GT(readFile(file).size(), std::size_t{64} << 10);
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    fixture.window().clear();
    downloadAndWait();
    struct stat second {};
    ASSERT_EQ(::stat(file.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(readFile(file), gbk(expected));
    EXPECT_EQ(app().bannerText.get(), gbk("保存成功"));
    EXPECT_EQ(fixture.shell().exploredDirectories().size(), 2u);
    EXPECT_EQ(labelsContaining("正在保存：60/ 60").size(), 1u);

    // One character changed in the last chapter, keeping the length: the file is replaced.
    Chapter changed = chapters.back();
    changed.body.replace(0, 3, "文");
    server.page("/same/60.html", site2Chapter(changed));
    downloadAndWait();
    struct stat third {};
    ASSERT_EQ(::stat(file.c_str(), &third), 0);
    EXPECT_NE(third.st_ino, first.st_ino);
    const std::string now = readFile(file);
    EXPECT_EQ(now.size(), gbk(expected).size());
    EXPECT_NE(now, gbk(expected));
    EXPECT_EQ(now.substr(now.size() - 20),
              gbk(changed.body + "\r\n").substr(gbk(changed.body + "\r\n").size() - 20));
}

// The chapters go to the book while the download runs: with the last one still on its way,
// those before it are already in the book's temporary file, not held in memory, and the book
// itself is not there yet; it appears whole once the last chapter arrives.
TEST_F(Download, ChaptersAreWrittenWhileTheDownloadRuns) {
    constexpr int kChapters = 60;
    std::string expected;
    const std::vector<Chapter> chapters = longBook(kChapters, expected);
    offerBook("stream", chapters, "流书", "");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::string last = site2Chapter(chapters.back());
    server.handle("/stream/" + std::to_string(kChapters) + ".html",
                  [released, last](const std::string&, int) {
                      released.wait();
                      return last;
                  });
    const std::filesystem::path file = fixture.dir() / gbkToUtf8(gbk("流书.txt"));
    auto temporarySize = [&] {
        std::uintmax_t size = 0;
        for (const auto& entry : std::filesystem::directory_iterator(fixture.dir())) {
            if (entry.path().filename().string().rfind(".save-", 0) == 0)
                size = std::max(size, entry.file_size());
        }
        return size;
    };
    startDownload(app());
    // Every chapter before the last, some 105 KB, is in the book's file while the last waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporarySize() < (std::uintmax_t{64} << 10) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(temporarySize(), std::uintmax_t{64} << 10);
    EXPECT_FALSE(std::filesystem::exists(file));
    release.set_value();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_EQ(readFile(file), gbk(expected));
    EXPECT_EQ(temporarySize(), 0u);
    EXPECT_EQ(app().bannerText.get(), gbk("保存成功"));
}

// The UTF-8 text book the same way: left in place when unchanged, replaced when a chapter
// changed.
TEST_F(Download, AUtf8BookDownloadedAgainUnchangedLeavesItsFileInPlace) {
    std::vector<Chapter> chapters;
    for (int i = 1; i <= 3; ++i)
        chapters.push_back({"第" + std::to_string(i) + "章", "正文" + std::to_string(i)});
    offerBook("same8", chapters, "同书八", "");
    app().download.chosenFormat.store(BookFormat::Utf8Text);
    const std::filesystem::path file = fixture.dir() / gbkToUtf8(gbk("同书八.txt"));
    downloadAndWait();
    const std::string expected = "第1章\n正文1\n第2章\n正文2\n第3章\n正文3\n";
    ASSERT_EQ(readFile(file), expected);
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    downloadAndWait();
    struct stat second {};
    ASSERT_EQ(::stat(file.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(app().bannerText.get(), gbk("保存成功"));

    server.page("/same8/3.html", site2Chapter({"第3章", "正文三"}));
    downloadAndWait();
    struct stat third {};
    ASSERT_EQ(::stat(file.c_str(), &third), 0);
    EXPECT_NE(third.st_ino, first.st_ino);
    EXPECT_EQ(readFile(file), "第1章\n正文1\n第2章\n正文2\n第3章\n正文三\n");
}

TEST_F(Download, RetriesEmptyChaptersAndCountsThoseThatStayEmpty) {
    const Chapter flaky{"第二章", "回来了"};
    offerBook("retry", {{"第一章", "甲"}, flaky, {"第三章", "丙"}}, "重试", "某");
    // Chapter 2 fails once, then answers; chapter 3 never has the content markers.
    server.handle("/retry/2.html", [page = site2Chapter(flaky)](const std::string&, int n) {
        return n == 1 ? std::string() : page;
    });
    server.page("/retry/3.html", gbk("<html>改版了</html>"));
    downloadAndWait();

    EXPECT_EQ(server.requestsFor("/retry/1.html"), 1);
    EXPECT_EQ(server.requestsFor("/retry/2.html"), 2);
    EXPECT_EQ(server.requestsFor("/retry/3.html"), 3);
    EXPECT_EQ(readFile(fixture.dir() / gbkToUtf8(gbk("重试-某.txt"))),
              gbk("第一章\r\n甲\r\n第二章\r\n回来了\r\n第三章\r\n\r\n"));
    EXPECT_EQ(app().bannerText.get(), gbk("保存成功 1章为空"));
    EXPECT_EQ(fixture.shell().exploredDirectories().size(), 1u);
}

TEST_F(Download, AnEmptyIndexEndsTheDownloadWithAMessage) {
    server.page("/empty/", gbk("<html>没有章节</html>"));
    ResultSlot slot;
    slot.bookUrl = server.baseUrl() + "/empty/";
    slot.name = gbk("空");
    app().search.resultSlots[2].set(slot);
    app().search.selectedSite.store(2);
    downloadAndWait();

    EXPECT_EQ(app().bannerText.get(), gbk("目录获取失败"));
    EXPECT_TRUE(fixture.shell().exploredDirectories().empty());
    EXPECT_TRUE(std::filesystem::is_empty(fixture.dir()));

    // The download is over: the next press starts a new one.
    offerBook("after", {{"一", "甲"}}, "之后", "");
    downloadAndWait();
    EXPECT_EQ(readFile(fixture.dir() / gbkToUtf8(gbk("之后.txt"))), gbk("一\r\n甲\r\n"));
}

TEST_F(Download, AFailedWriteSaysSoAndOpensNothing) {
    offerBook("nowrite", {{"一", "甲"}}, "写不了", "");
    // A directory where the book should go: the file cannot be created.
    std::filesystem::create_directory(fixture.dir() / gbkToUtf8(gbk("写不了.txt")));
    downloadAndWait();
    EXPECT_EQ(app().bannerText.get(), gbk("保存失败"));
    EXPECT_TRUE(fixture.shell().exploredDirectories().empty());
}

// A book folder that cannot take the book (a file where its folder should be, a read-only
// folder) does not lose the download: the book goes to the spare folder, which is opened, and
// the banner says it went elsewhere. With no spare folder either, the save failed as before.
TEST_F(Download, ABookFolderThatCannotBeWrittenSavesTheBookInTheSpareFolder) {
    offerBook("spare", {{"一", "甲"}, {"二", ""}}, "另存", "");
    struct Case {
        const char* name;
        bool readOnly;  // else the book folder lies under a regular file
        bool spare;
        const char* banner;
    };
    const Case cases[] = {
        {"folder under a file", false, true, "已另存至临时文件夹 1章为空"},
        {"read-only folder", true, true, "已另存至临时文件夹 1章为空"},
        {"no spare folder", false, false, "保存失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly && ::geteuid() == 0)
            continue;  // root writes into a read-only folder all the same
        std::filesystem::path books;
        std::filesystem::path spare;
        auto owned = appWith([&](AppSettings& s) {
            const std::filesystem::path dir = s.programDirectory;
            if (c.readOnly) {
                books = dir / "read-only";
                std::filesystem::create_directory(books);
                std::filesystem::permissions(books, std::filesystem::perms(0555));
            } else {
                std::ofstream(dir / "blocker") << "x";
                books = dir / "blocker" / "books";
            }
            std::filesystem::create_directory(dir / "tmp");
            spare = c.spare ? privateFolderIn(dir / "tmp") : std::filesystem::path();
            s.bookDirectory = books;
            s.spareBookDirectory = spare;
        });
        AppFixture& local = *owned;
        downloadAndWait(local);
        EXPECT_EQ(local.app().bannerText.get(), gbk(c.banner));
        if (c.spare) {
            EXPECT_EQ(readFile(spare / gbkToUtf8(gbk("另存.txt"))), gbk("一\r\n甲\r\n二\r\n\r\n"));
            EXPECT_EQ(local.shell().exploredDirectories(),
                      std::vector<std::string>{spare.string()});
        } else {
            EXPECT_TRUE(local.shell().exploredDirectories().empty());
        }
        if (c.readOnly)
            std::filesystem::permissions(books, std::filesystem::perms(0755));
    }
}

// The starts of a download without a cache are numbered: 1 the index thread, 2.. the chapter
// workers (one per chapter up to the cap), then the banner.
TEST_F(Download, WorkersThatCannotBeMadeLeaveTheirChaptersToTheOthers) {
    struct Case {
        const char* label;
        std::function<bool(int)> refuse;
    } const cases[] = {
        {"third worker", [](int n) { return n == 4; }},
        // The first worker alone fetches the whole book.
        {"second worker", [](int n) { return n == 3; }},
    };
    offerBook("nothread", {{"一", "甲"}, {"二", "乙"}, {"三", "丙"}}, "无线程", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto owned = appRefusing(c.refuse);
        AppFixture& local = *owned;
        downloadAndWait(local);

        EXPECT_EQ(readFile(local.dir() / gbkToUtf8(gbk("无线程.txt"))),
                  gbk("一\r\n甲\r\n二\r\n乙\r\n三\r\n丙\r\n"));
        EXPECT_EQ(local.app().bannerText.get(), gbk("保存成功"));
        EXPECT_EQ(local.shell().exploredDirectories().size(), 1u);
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(server.requestsFor("/nothread/" + std::to_string(i) + ".html"), 2);
}

// Starts 1 (the index thread) and 2 (the first and so every chapter worker) refused.
TEST_F(Download, AnIndexThreadOrNoWorkerAtAllEndsTheDownloadWithAMessage) {
    offerBook("nostart", {{"一", "甲"}}, "起不来", "");
    for (int refused : {1, 2}) {
        SCOPED_TRACE(refused);
        auto owned = appRefusing([refused](int n) { return n == refused; });
        AppFixture& local = *owned;
        downloadAndWait(local);
        EXPECT_EQ(local.app().bannerText.get(), gbk("下载启动失败"));
        EXPECT_TRUE(std::filesystem::is_empty(local.dir()));
        EXPECT_TRUE(local.shell().exploredDirectories().empty());

        // The next press is not ignored: it downloads the book.
        downloadAndWait(local);
        EXPECT_EQ(readFile(local.dir() / gbkToUtf8(gbk("起不来.txt"))), gbk("一\r\n甲\r\n"));
    }
}

// A save that fails half-way (here the disk fills after the first bytes) keeps the book saved
// before: a download of the same book again must never leave less than there was.
TEST_F(Download, AFailedSaveLeavesTheEarlierCopyWhole) {
    offerBook("again", {{"一", "甲"}, {"二", "乙"}}, "再来", "");
    auto owned = appWith([](AppSettings& s) {
        s.fileCalls.write = [calls = 0](int fd, const char* data, std::size_t size) mutable {
            if (++calls > 1) {
                errno = ENOSPC;
                return -1L;
            }
            return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 5)));
        };
    });
    AppFixture& local = *owned;
    const std::filesystem::path file = local.dir() / gbkToUtf8(gbk("再来.txt"));
    const std::string earlier = gbk("一\r\n甲\r\n二\r\n乙\r\n旧版的后记\r\n");
    { std::ofstream(file, std::ios::binary) << earlier; }
    downloadAndWait(local);

    EXPECT_EQ(local.app().bannerText.get(), gbk("保存失败"));
    EXPECT_EQ(readFile(file), earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local.dir()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(local.shell().exploredDirectories().empty());
}

// A write that throws (out of memory) while the chapters come in gives the book up, not the
// download: it still ends, says the save failed, and leaves the earlier copy and nothing else.
TEST_F(Download, AWriterThatThrowsEndsTheDownloadWithAFailedSave) {
    std::string expected;
    offerBook("throws", longBook(60, expected), "抛出", "");
    auto owned = appWith([](AppSettings& s) {
        s.fileCalls.write = [](int, const char*, std::size_t) -> long { throw std::bad_alloc(); };
    });
    AppFixture& local = *owned;
    const std::filesystem::path file = local.dir() / gbkToUtf8(gbk("抛出.txt"));
    { std::ofstream(file, std::ios::binary) << "earlier"; }
    downloadAndWait(local);
    EXPECT_EQ(local.app().bannerText.get(), gbk("保存失败"));
    EXPECT_EQ(readFile(file), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local.dir()),
                            std::filesystem::directory_iterator()),
              1);
}

// A chapter page over the cap is a failed fetch, retried and then counted empty; a page of
// exactly the cap is still read.
TEST_F(Download, AChapterPageOverTheCapCountsAsFailed) {
    constexpr std::size_t kCap = 4096;
    const std::vector<Chapter> chapters = {{"一", "甲"}, {"二", "乙"}, {"三", "丙"}};
    offerBook("huge", chapters, "巨页", "");
    const std::size_t sizes[] = {kCap, kCap + 1, 64 * kCap};
    for (int i = 1; i <= 3; ++i) {
        std::string page = site2Chapter(chapters[i - 1]);
        page.resize(sizes[i - 1], ' ');  // padding after the end marker
        server.page("/huge/" + std::to_string(i) + ".html", page);
    }
    auto owned = appWith([](AppSettings& s) { s.maxChapterPageBytes = kCap; });
    AppFixture& local = *owned;
    downloadAndWait(local);

    EXPECT_EQ(readFile(local.dir() / gbkToUtf8(gbk("巨页.txt"))),
              gbk("一\r\n甲\r\n二\r\n\r\n三\r\n\r\n"));
    EXPECT_EQ(local.app().bannerText.get(), gbk("保存成功 2章为空"));
    EXPECT_EQ(server.requestsFor("/huge/1.html"), 1);
    EXPECT_EQ(server.requestsFor("/huge/2.html"), 3);
    EXPECT_EQ(server.requestsFor("/huge/3.html"), 3);
}

// A title too long for a file name of 255 bytes is saved under its beginning.
TEST_F(Download, ALongTitleIsSavedUnderANameCutToFit) {
    std::string title;
    for (int i = 0; i < 90; ++i)
        title += "长";
    offerBook("long", {{"一", "甲"}}, title.c_str(), "某人");
    downloadAndWait();
    EXPECT_EQ(app().bannerText.get(), gbk("保存成功"));
    EXPECT_EQ(readFile(fixture.dir() / (title.substr(0, 83 * 3) + ".txt")), gbk("一\r\n甲\r\n"));
}

TEST_F(Download, PressesWhileTheIndexLoadsAreIgnoredAndTheCopiesHold) {
    offerBook("slow", {{"一", "甲"}}, "慢书", "甲");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::string index = site2Index("slow", {{"一", "甲"}});
    server.handle("/slow/", [index, released](const std::string&, int) {
        released.wait_for(std::chrono::seconds(10));
        return index;
    });
    startDownload(app());  // returns while the index is still loading
    ASSERT_TRUE(testing::waitUntil([&] { return server.requestsFor("/slow/") == 1; }));

    // A click on another site's thumbnail, a changed slot and two more presses.
    ResultSlot other;
    other.bookUrl = server.baseUrl() + "/other/";
    other.name = gbk("别的");
    app().search.resultSlots[3].set(other);
    app().search.resultSlots[2].set(other);
    app().search.selectedSite.store(3);
    startDownload(app());
    app().search.selectedSite.store(2);
    startDownload(app());
    release.set_value();
    ASSERT_TRUE(fixture.waitIdle());

    EXPECT_EQ(server.requestsFor("/slow/"), 1);
    EXPECT_EQ(server.requestsFor("/other/"), 0);
    EXPECT_EQ(readFile(fixture.dir() / gbkToUtf8(gbk("慢书-甲.txt"))), gbk("一\r\n甲\r\n"));
    EXPECT_EQ(fixture.shell().exploredDirectories().size(), 1u);
}

TEST_F(Download, NoSiteChosenDoesNothingAndSiteOneOnlyOpensItsLink) {
    startDownload(app());
    EXPECT_FALSE(app().download.downloadInProgress.load());
    EXPECT_EQ(app().threads.liveThreads(), 0);
    EXPECT_TRUE(fixture.window().writes().empty());

    ResultSlot direct;
    direct.bookUrl = "http://127.0.0.1:9/down/1.txt";
    app().search.resultSlots[1].set(direct);
    app().search.selectedSite.store(1);
    app().download.downloadInProgress.store(true);  // a chapter download of another site is running
    startDownload(app());
    EXPECT_EQ(fixture.shell().openedUrls(), std::vector<std::string>{direct.bookUrl});
    EXPECT_TRUE(app().download.downloadInProgress.load());
    EXPECT_EQ(app().threads.liveThreads(), 0);
    app().download.downloadInProgress.store(false);
}

// Closing the window during a download, as main() does it: finishRun with a long grace.
class DownloadShutdown : public ::testing::Test {
  protected:
    LoopbackServer server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::filesystem::path dir = testing::makeTempDirectory();
    const std::filesystem::path book = dir / gbkToUtf8(gbk("卡住.txt"));
    const std::string earlier = gbk("旧的一本\r\n");
    RecordingWindow window;
    RecordingShell shell;
    std::unique_ptr<AppState> owned;

    ~DownloadShutdown() override { std::filesystem::remove_all(dir); }

    // Five chapters; `answer` gives chapter i's page once the test releases the site (the
    // first `atOnce` without waiting).
    AppState& startStuckDownload(const std::function<std::string(const Chapter&)>& answer,
                                 const std::vector<int>& retryPausesMs, int atOnce = 0) {
        std::vector<Chapter> chapters;
        for (int i = 1; i <= 5; ++i)
            chapters.push_back({"章" + std::to_string(i), "文"});
        server.page("/stuck/", site2Index("stuck", chapters));
        for (int i = 1; i <= 5; ++i) {
            server.handle(
                "/stuck/" + std::to_string(i) + ".html",
                [page = answer(chapters[i - 1]), wait = i > atOnce, this](const std::string&, int) {
                    if (wait)
                        released.wait();
                    return page;
                });
        }
        { std::ofstream(book, std::ios::binary) << earlier; }
        AppSettings settings = testing::testSettings(dir);
        settings.sites.baseUrl[2] = server.baseUrl();
        settings.sites.domainMarker[2] = server.hostPort();
        settings.maxChapterWorkers = 2;
        settings.chapterRetryPausesMs = retryPausesMs;
        owned = std::make_unique<AppState>(window, shell, settings);
        AppState& app = *owned;
        ResultSlot slot;
        slot.bookUrl = server.baseUrl() + "/stuck/";
        slot.name = gbk("卡住");
        app.search.resultSlots[2].set(slot);
        app.search.selectedSite.store(2);
        startDownload(app);
        // Both workers held by the site; the index thread is gone.
        EXPECT_TRUE(testing::waitUntil([&] {
            int held = 0;
            for (int i = 1 + atOnce; i <= 2 + atOnce; ++i)
                held += server.requestsFor("/stuck/" + std::to_string(i) + ".html");
            return held == 2 && app.threads.liveThreads() == 2;
        }));
        return app;
    }

    int laterRequests() const {
        int n = 0;
        for (int i = 3; i <= 5; ++i)
            n += server.requestsFor("/stuck/" + std::to_string(i) + ".html");
        return n;
    }

    // The earlier copy of the book is all the folder holds: nothing half-written beside it.
    void expectOnlyTheEarlierBook() {
        std::ifstream in(book, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_TRUE(shell.exploredDirectories().empty());
    }
};

// The requests in flight end within their bounds (here: when the site answers); no further
// chapter is requested and nothing is saved.
TEST_F(DownloadShutdown, ClosingLetsTheRequestsInFlightEndAndStartsNoOther) {
    AppState& app = startStuckDownload(site2Chapter, {1, 2});
    auto closing = std::async(std::launch::async, [&] {
        return finishRun(std::move(owned), 7, std::chrono::minutes(10));
    });
    ASSERT_TRUE(testing::waitUntil([&] { return app.threads.shuttingDown.load(); }));
    release.set_value();
    EXPECT_EQ(closing.get(), 7);
    EXPECT_EQ(laterRequests(), 0);
    expectOnlyTheEarlierBook();
}

// The first chapter is in the book's temporary file while both workers wait on the site: the
// close drops it at once, not when the requests end, since the process may end before they do.
TEST_F(DownloadShutdown, ClosingDropsTheHalfWrittenBookAtOnce) {
    AppState& app = startStuckDownload(site2Chapter, {1, 2}, 1);
    auto halfWritten = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind(".save-", 0) == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(testing::waitUntil(halfWritten));
    app.threads.beginShutdown();
    EXPECT_FALSE(halfWritten());
    expectOnlyTheEarlierBook();
    release.set_value();
    ASSERT_TRUE(app.threads.waitForThreads(std::chrono::minutes(1)));
    // Chapter 1 answered, 2 and 3 were in flight, nothing after them was asked for.
    EXPECT_EQ(server.requestsFor("/stuck/4.html") + server.requestsFor("/stuck/5.html"), 0);
    expectOnlyTheEarlierBook();
}

// Workers that wait out a retry pause (a minute here) are woken by the close.
TEST_F(DownloadShutdown, ClosingEndsARetryPauseAtOnce) {
    startStuckDownload([](const Chapter&) { return gbk("<html>改版了</html>"); }, {60000});
    // Both chapters come back without their content: both workers go into their pause.
    release.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto closing = std::async(std::launch::async, [&] {
        return finishRun(std::move(owned), 7, std::chrono::minutes(10));
    });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(closing.get(), 7);
    EXPECT_EQ(server.requestsFor("/stuck/1.html"), 1);
    EXPECT_EQ(laterRequests(), 0);
    expectOnlyTheEarlierBook();
}

}  // namespace
}  // namespace pel
