// Downloads of a book seen before: chapters kept in the chapter cache are taken from it without a
// request, only the missing and new ones are fetched, and the saved book is what a download
// without the cache would save.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "download/cached_chapter.h"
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

// `credit` is a watermark the site puts into every chapter.
std::string chapterPage(int i, const std::string& credit) {
    const std::string n = std::to_string(i);
    return gbk("<html>\r\n<div id=\"content\">&nbsp;&nbsp;正文" + n + "。" + credit +
               "<br />\r\n<script>read3();</script><script>bdshare();</script>\r\n</div>\r\n"
               "</html>");
}

class CachedDownload : public ::testing::Test {
  protected:
    LoopbackServer server;
    const fs::path cacheDir = testing::makeTempDirectory("chapter-cache") / "chapters";
    std::unique_ptr<AppFixture> fixture = makeApp();
    // Chapters (bit i: chapter i) whose page lacks its content while set; read by the server.
    std::atomic<unsigned> broken{0};
    // A watermark in every chapter page; set before the pages are offered.
    std::string credit;

    // `xswHost`: the watermark value the settings name, when given.
    std::unique_ptr<AppFixture> makeApp(bool readCache = true, const std::string& xswHost = "") {
        auto app = std::make_unique<AppFixture>([&](AppSettings& s) {
            s.sites.baseUrl[2] = server.baseUrl();
            s.sites.domainMarker[2] = server.hostPort();
            s.chapterCacheDirectory = cacheDir;
            s.readChapterCache = readCache;
            if (!xswHost.empty())
                s.marks.xswHost = xswHost;
        });
        return app;
    }

    int renamedChapter = 0;  // this chapter's title carries a new name

    std::string title(int i) const {
        return "第" + std::to_string(i) + "章" + (i == renamedChapter ? " 新名" : "");
    }

    // What the book holds for chapters 1..count, with the chapters in `empty` left empty.
    std::string expectedBook(int count, const std::set<int>& empty = {}) const {
        std::string book;
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            book += title(i) + "\r\n" + (empty.count(i) ? "" : "正文" + n + "。\r\n") + "\r\n";
        }
        return gbk(book);
    }

    // The index of chapters 1..count of the book "b" on site 2; the pages answer at once.
    void offerChapters(int count) {
        std::string index = "<html>\r\n<dl>\r\n";
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            index += "<dd><a href=\"/b/" + n + ".html\">" + title(i) + "</a></dd>\r\n";
            server.handle("/b/" + n + ".html", [this, i](const std::string&, int) {
                return (broken.load() >> i) & 1u ? gbk("<html>改版了</html>")
                                                 : chapterPage(i, credit);
            });
        }
        server.page("/b/", gbk(index + "</dl>\r\n</html>\r\n"));
    }

    void download(AppFixture& app) {
        ResultSlot slot;
        slot.bookUrl = server.baseUrl() + "/b/";
        slot.name = gbk("缓存");
        app.app().search.resultSlots[2].set(slot);
        app.app().search.selectedSite.store(2);
        app.window().clear();
        startDownload(app.app());
        ASSERT_TRUE(app.waitIdle());
        EXPECT_FALSE(app.app().download.downloadInProgress.load());
    }

    std::string savedBook(const AppFixture& app) {
        return readFile(app.dir() / gbkToUtf8(gbk("缓存.txt")));
    }

    // Requests for each chapter page 1..count.
    std::vector<int> chapterRequests(int count) {
        std::vector<int> requests;
        for (int i = 1; i <= count; ++i)
            requests.push_back(server.requestsFor("/b/" + std::to_string(i) + ".html"));
        return requests;
    }

    std::vector<fs::path> entryFiles() {
        std::vector<fs::path> entries;
        for (const auto& book : fs::directory_iterator(cacheDir)) {
            for (const auto& file : fs::directory_iterator(book.path())) {
                if (file.path().filename() != "used")
                    entries.push_back(file.path());
            }
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

TEST_F(CachedDownload, ASecondDownloadRequestsOnlyTheIndexAndSavesTheSameBytes) {
    offerChapters(6);
    download(*fixture);
    const std::string first = savedBook(*fixture);
    EXPECT_EQ(first, expectedBook(6));
    EXPECT_EQ(chapterRequests(6), std::vector<int>(6, 1));

    // Pressed again in the same run, and again after a restart on the same folder.
    download(*fixture);
    EXPECT_EQ(savedBook(*fixture), first);
    EXPECT_EQ(fixture->app().bannerText.get(), gbk("保存成功"));
    EXPECT_EQ(fixture->shell().exploredDirectories().size(), 2u);
    EXPECT_EQ(fixture->window().textsOf(Control::StatusLabel).front(), gbk("6/ 6/ 线程：0"));
    auto restarted = makeApp();
    download(*restarted);
    EXPECT_EQ(savedBook(*restarted), first);
    EXPECT_EQ(server.requestsFor("/b/"), 3);
    EXPECT_EQ(chapterRequests(6), std::vector<int>(6, 1));

    // Without reading the cache every chapter is fetched again, into the same bytes.
    auto uncached = makeApp(false);
    download(*uncached);
    EXPECT_EQ(savedBook(*uncached), first);
    EXPECT_EQ(chapterRequests(6), std::vector<int>(6, 2));
}

TEST_F(CachedDownload, ABookKeptUnderTheOldDomainIsFoundAfterTheSiteMoved) {
    offerChapters(6);
    download(*fixture);
    const std::string first = savedBook(*fixture);
    EXPECT_EQ(chapterRequests(6), std::vector<int>(6, 1));

    // The site moved: another host serves the same paths, and the site table names it.
    LoopbackServer moved;
    std::string index = "<html>\r\n<dl>\r\n";
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        index += "<dd><a href=\"/b/" + n + ".html\">" + title(i) + "</a></dd>\r\n";
        moved.page("/b/" + n + ".html", chapterPage(i, credit));
    }
    moved.page("/b/", gbk(index + "</dl>\r\n</html>\r\n"));
    auto afterMove = std::make_unique<AppFixture>([&](AppSettings& s) {
        s.sites.baseUrl[2] = moved.baseUrl();
        s.sites.domainMarker[2] = moved.hostPort();
        s.chapterCacheDirectory = cacheDir;
    });
    ResultSlot slot;
    slot.bookUrl = moved.baseUrl() + "/b/";
    slot.name = gbk("缓存");
    afterMove->app().search.resultSlots[2].set(slot);
    afterMove->app().search.selectedSite.store(2);
    startDownload(afterMove->app());
    ASSERT_TRUE(afterMove->waitIdle());
    EXPECT_EQ(savedBook(*afterMove), first);
    EXPECT_EQ(moved.requestsFor("/b/"), 1);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(moved.requestsFor("/b/" + std::to_string(i) + ".html"), 0) << i;
}

TEST_F(CachedDownload, HolesOfAFailedRunAreFetchedOnceTheSiteHeals) {
    offerChapters(6);
    broken = (1u << 2) | (1u << 5);
    download(*fixture);
    EXPECT_EQ(savedBook(*fixture), expectedBook(6, {2, 5}));
    EXPECT_EQ(fixture->app().bannerText.get(), gbk("保存成功 2章为空"));
    // Each broken chapter was tried three times (two retries); no empty record was kept.
    EXPECT_EQ(chapterRequests(6), (std::vector<int>{1, 3, 1, 1, 3, 1}));
    EXPECT_EQ(entryFiles().size(), 4u);

    broken = 0;
    download(*fixture);
    EXPECT_EQ(chapterRequests(6), (std::vector<int>{1, 4, 1, 1, 4, 1}));
    EXPECT_EQ(savedBook(*fixture), expectedBook(6));
    EXPECT_EQ(fixture->app().bannerText.get(), gbk("保存成功"));
}

TEST_F(CachedDownload, NewChaptersOfAGrownIndexAreTheOnlyOnesFetched) {
    offerChapters(4);
    download(*fixture);
    offerChapters(7);
    download(*fixture);
    EXPECT_EQ(chapterRequests(7), std::vector<int>(7, 1));
    EXPECT_EQ(savedBook(*fixture), expectedBook(7));

    // A chapter renamed in the index is fetched again, and saved under its new title.
    renamedChapter = 2;
    offerChapters(7);
    download(*fixture);
    EXPECT_EQ(chapterRequests(7), (std::vector<int>{1, 2, 1, 1, 1, 1, 1}));
    EXPECT_EQ(savedBook(*fixture), expectedBook(7));
    // The progress starts at the cached chapters and never counts below them.
    const std::vector<Text> labels = fixture->window().textsOf(Control::StatusLabel);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), gbk("6/ 7/ 线程：0"));
    for (const Text& label : labels) {
        if (label.find(gbk("/ 7/ 线程：")) != Text::npos) {
            EXPECT_GE(std::stoi(label), 6) << gbkToUtf8(label);
        }
    }
}

TEST_F(CachedDownload, ADamagedEntryIsFetchedAgainAndNeverSaved) {
    offerChapters(5);
    download(*fixture);
    std::vector<fs::path> entries = entryFiles();
    ASSERT_EQ(entries.size(), 5u);
    // One entry cut short, one with a byte of its record changed, one emptied.
    fs::resize_file(entries[0], fs::file_size(entries[0]) - 3);
    {
        std::fstream file(entries[1], std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-4, std::ios::end);
        file.put('X');
    }
    fs::resize_file(entries[2], 0);

    auto restarted = makeApp();
    download(*restarted);
    int requests = 0;
    for (int n : chapterRequests(5))
        requests += n;
    EXPECT_EQ(requests, 5 + 3);
    EXPECT_EQ(savedBook(*restarted), expectedBook(5));
    EXPECT_EQ(restarted->app().bannerText.get(), gbk("保存成功"));
    // Stored again whole: a third download needs no chapter.
    download(*restarted);
    int after = 0;
    for (int n : chapterRequests(5))
        after += n;
    EXPECT_EQ(after, requests);
}

// An entry an older version kept (the text file's record under the first format's magic) is
// fetched again, never read as a chapter.
TEST_F(CachedDownload, AnEntryOfTheOlderFormatIsFetchedAgain) {
    offerChapters(4);
    download(*fixture);
    for (const fs::path& entry : entryFiles()) {
        const std::string bytes = readFile(entry);
        const std::uint32_t keyLength =
            static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
        const std::string key = bytes.substr(20, keyLength);
        const std::optional<CachedChapter> chapter = unpackChapter(bytes.substr(20 + keyLength));
        ASSERT_TRUE(chapter);
        const std::string record = chapter->title + "\r\n" + chapter->text + "\r\n";
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(key.data()), key.size());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(record.data()), record.size());
        std::string old = "PNC1" + bytes.substr(4, 4);
        for (int i = 0; i < 8; ++i)
            old += static_cast<char>((record.size() >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i)
            old += static_cast<char>((crc >> (8 * i)) & 0xFF);
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << old << key << record;
    }
    auto restarted = makeApp();
    download(*restarted);
    EXPECT_EQ(chapterRequests(4), std::vector<int>(4, 2));
    EXPECT_EQ(savedBook(*restarted), expectedBook(4));
}

TEST(CachedChapterRecord, PacksTitleAndTextAndRefusesWhatIsCutShort) {
    const CachedChapter chapter{gbk("第一章"), Text("a\0b\r\n", 5)};
    const Text packed = packChapter(chapter);
    const std::optional<CachedChapter> back = unpackChapter(packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, chapter.title);
    EXPECT_EQ(back->text, chapter.text);
    EXPECT_EQ(unpackChapter(packed.substr(0, 5)), std::nullopt);
    EXPECT_EQ(unpackChapter("abc"), std::nullopt);
    EXPECT_TRUE(unpackChapter(packChapter({})));
}

// The watermark value in the settings is corrected between two downloads: the chapters kept
// under the old value are not served, and the book is what a download without the cache saves.
TEST_F(CachedDownload, AWatermarkCorrectedInTheSettingsReachesTheCachedChapters) {
    credit = "(小说屋 www.xsw-new.test)";
    offerChapters(4);
    auto stale = makeApp(true, "www.xsw-old.test");
    download(*stale);
    EXPECT_NE(savedBook(*stale).find(gbk(credit)), std::string::npos);

    auto corrected = makeApp(true, "www.xsw-new.test");
    download(*corrected);
    auto uncached = makeApp(false, "www.xsw-new.test");
    download(*uncached);
    EXPECT_EQ(savedBook(*corrected), expectedBook(4));
    EXPECT_EQ(savedBook(*corrected), savedBook(*uncached));
    EXPECT_EQ(chapterRequests(4), std::vector<int>(4, 3));
    EXPECT_EQ(entryFiles().size(), 4u);  // replaced in place, not kept beside

    // Kept under the corrected value, the chapters are served again without a request.
    auto again = makeApp(true, "www.xsw-new.test");
    download(*again);
    EXPECT_EQ(savedBook(*again), expectedBook(4));
    EXPECT_EQ(chapterRequests(4), std::vector<int>(4, 3));
}

// Sets a file's (or a link's own) modification time `seconds` into the past.
void age(const fs::path& path, long seconds) {
    const struct timespec then = {std::time(nullptr) - seconds, 0};
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A pipe at one chapter's entry and links at another's and at the book's stamp: the download
// ends with the whole book, and the user's file the links lead to is untouched.
TEST_F(CachedDownload, APipeOrALinkInTheCacheNeitherBlocksNorReachesTheUsersFiles) {
    offerChapters(4);
    download(*fixture);
    const std::vector<fs::path> entries = entryFiles();
    ASSERT_EQ(entries.size(), 4u);
    const fs::path user = testing::makeTempDirectory("chapter-cache-user") / "notes.txt";
    std::ofstream(user) << "mine";
    age(user, 86400);
    fs::remove(entries[0]);
    ASSERT_EQ(::mkfifo(entries[0].c_str(), 0600), 0);
    fs::remove(entries[1]);
    fs::create_symlink(user, entries[1]);
    const fs::path used = entries[0].parent_path() / "used";
    fs::remove(used);
    fs::create_symlink(user, used);

    auto restarted = makeApp();
    download(*restarted);
    EXPECT_EQ(savedBook(*restarted), expectedBook(4));
    EXPECT_EQ(restarted->app().bannerText.get(), gbk("保存成功"));
    // The two chapters whose entries were taken over are fetched again, no others.
    std::vector<int> requests = chapterRequests(4);
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(readFile(user), "mine");
    struct stat info {};
    ASSERT_EQ(::stat(user.c_str(), &info), 0);
    EXPECT_LE(info.st_mtime, std::time(nullptr) - 86000);
    for (const fs::path& path : {entries[0], entries[1], used})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
}

// A save and a store killed halfway leave temporary files beside the books and in the cache:
// the next download removes the old ones and leaves a fresh one, which may be another run's.
TEST_F(CachedDownload, TheNextDownloadRemovesStaleTemporaryFiles) {
    offerChapters(3);
    download(*fixture);
    auto restarted = makeApp();
    const fs::path books = restarted->dir();
    const fs::path bookCache = entryFiles().at(0).parent_path();
    const std::vector<fs::path> stale = {
        books / ".save-0123456789abcdef.tmp", books / ".book-0123456789abcdef.epub",
        books / ".book-0123456789abcdef.stage", bookCache / ".tmp-Ab12Cd"};
    const std::vector<fs::path> kept = {books / ".save-fedcba9876543210.tmp",
                                        bookCache / ".tmp-Zz99Yy", books / "notes.tmp"};
    for (const fs::path& path : stale) {
        std::ofstream(path) << std::string(4096, 'x');
        age(path, 3600);
    }
    for (const fs::path& path : kept)
        std::ofstream(path) << "x";
    age(books / "notes.tmp", 3600);

    download(*restarted);
    EXPECT_EQ(savedBook(*restarted), expectedBook(3));
    for (const fs::path& path : stale)
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    for (const fs::path& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
}  // namespace pel
