// The chapter cache on a temporary folder: records come back byte for byte or not at all,
// damaged and half-written entries are refused, the cap evicts whole books by last use, and
// many workers can store at once.
#include "download/chapter_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/app_fixture.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

const Text kBook = "http://127.0.0.1:8080/book/12/";
// What the records were made by; the cache compares it, never reads it.
const std::string kRules = "rules of this run";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ChapterCacheTest : public ::testing::Test {
  protected:
    fs::path dir = testing::makeTempDirectory("chapter-cache");

    ~ChapterCacheTest() override {
        std::error_code error;
        fs::remove_all(dir, error);
    }

    // What the folder's contents take on disk, links and all counted as themselves.
    static std::uintmax_t diskUse(const fs::path& folder) {
        std::uintmax_t total = 0;
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            struct stat info {};
            if (::lstat(item.path().c_str(), &info) == 0) {
                total += std::max(static_cast<std::uintmax_t>(info.st_blocks) * 512,
                                  static_cast<std::uintmax_t>(info.st_size));
            }
        }
        return total;
    }

    // What a book of one chapter holding `record` takes on disk, stored in a folder of its own.
    static std::uintmax_t oneBookOnDisk(const Text& record) {
        const fs::path scratch = testing::makeTempDirectory("chapter-cache");
        ChapterCache(scratch).store(2, kBook, kBook + "1.html", kRules, record);
        const std::uintmax_t bytes = diskUse(scratch);
        fs::remove_all(scratch);
        return bytes;
    }

    // Every chapter entry on disk (not the "used" stamps, not temporary files).
    std::vector<fs::path> entryFiles() const {
        std::vector<fs::path> found;
        for (const auto& item : fs::recursive_directory_iterator(dir)) {
            std::string name = item.path().filename().string();
            if (item.is_regular_file() && name != "used" && name[0] != '.') {
                found.push_back(item.path());
            }
        }
        return found;
    }
};

TEST_F(ChapterCacheTest, RecordsComeBackByteForByteUnderTheirOwnKeys) {
    ChapterCache cache(dir);
    // GBK bytes, a zero byte and CR LF: the record is bytes, not a C string.
    const Text record = Text("\xb5\xda\xd2\xbb\xd5\xc2\r\n", 8) + Text("a\0b", 3) + "\r\n";
    const Text oddUrl = "http://127.0.0.1:8080/book/12/../../etc/passwd?x=/1&y=\\";
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, record));
    ASSERT_TRUE(cache.store(2, kBook, oddUrl, kRules, "odd"));
    ASSERT_TRUE(cache.store(3, kBook, kBook + "1.html", kRules, "site three"));
    ASSERT_TRUE(cache.store(2, kBook + "other/", kBook + "1.html", kRules, "other book"));

    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), record);
    EXPECT_EQ(cache.load(2, kBook, oddUrl, kRules), "odd");
    EXPECT_EQ(cache.load(3, kBook, kBook + "1.html", kRules), "site three");
    EXPECT_EQ(cache.load(2, kBook + "other/", kBook + "1.html", kRules), "other book");
    EXPECT_EQ(cache.load(2, kBook, kBook + "2.html", kRules), std::nullopt);
    EXPECT_EQ(cache.load(4, kBook, kBook + "1.html", kRules), std::nullopt);

    // A newer record replaces the old one, and a later run (a new object) reads it.
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "second version"));
    ChapterCache later(dir);
    EXPECT_EQ(later.load(2, kBook, kBook + "1.html", kRules), "second version");

    // Addresses never become names: every file sits one level down under a hashed name.
    for (const fs::path& entry : entryFiles()) {
        EXPECT_EQ(entry.parent_path().parent_path(), dir);
        EXPECT_EQ(entry.filename().string().size(), 16u) << entry;
    }
    EXPECT_EQ(entryFiles().size(), 4u);
}

TEST_F(ChapterCacheTest, AnEmptyRecordIsNeverStoredAndLeavesTheOldOne) {
    ChapterCache cache(dir);
    EXPECT_FALSE(cache.store(2, kBook, kBook + "1.html", kRules, ""));
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), std::nullopt);
    EXPECT_TRUE(fs::is_empty(dir));

    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "kept"));
    EXPECT_FALSE(cache.store(2, kBook, kBook + "1.html", kRules, ""));
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), "kept");
}

TEST_F(ChapterCacheTest, DamagedEntriesAreRefusedAndRemoved) {
    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
    };
    const std::vector<Damage> damages = {
        {"last byte cut", [](std::string s) { return s.substr(0, s.size() - 1); }},
        {"record cut off", [](std::string s) { return s.substr(0, 20); }},
        {"header cut", [](std::string s) { return s.substr(0, 10); }},
        {"empty file", [](std::string) { return std::string(); }},
        {"byte appended", [](std::string s) { return s + "x"; }},
        {"record byte flipped",
         [](std::string s) {
             s[s.size() - 3] ^= 0x01;
             return s;
         }},
        {"length raised",
         [](std::string s) {
             s[8] = static_cast<char>(s[8] + 1);
             return s;
         }},
        {"magic changed",
         [](std::string s) {
             s[0] = 'X';
             return s;
         }},
    };
    const Text record = "\xb5\xda\xd2\xbb\xd5\xc2 chapter text";
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ChapterCache cache(dir);
        ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, record));
        std::vector<fs::path> entries = entryFiles();
        ASSERT_EQ(entries.size(), 1u);
        writeFile(entries[0], damage.apply(readFile(entries[0])));

        EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), std::nullopt);
        EXPECT_FALSE(fs::exists(entries[0]));
        // The chapter is fetched again and stored again.
        ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, record));
        EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), record);
        ASSERT_TRUE(cache.clear());
    }
}

TEST_F(ChapterCacheTest, ALeftoverTemporaryFileIsNeverRead) {
    ChapterCache cache(dir);
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "chapter one"));
    ASSERT_TRUE(cache.store(2, kBook, kBook + "2.html", kRules, "chapter two"));
    // A crash before the rename leaves the temporary file, here even complete; the entry it
    // was meant to become never appears.
    std::vector<fs::path> entries = entryFiles();
    ASSERT_EQ(entries.size(), 2u);
    const fs::path two =
        readFile(entries[0]).find("chapter two") != std::string::npos ? entries[0] : entries[1];
    fs::rename(two, two.parent_path() / ".tmp-Ab12Cd");
    // And a half-written one next to chapter one's good entry.
    writeFile(two.parent_path() / ".tmp-Zz99Yy", "PNC1\x0b");

    EXPECT_EQ(cache.load(2, kBook, kBook + "2.html", kRules), std::nullopt);
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), "chapter one");
    // Clearing takes the leftovers with their book.
    ASSERT_TRUE(cache.clear());
    EXPECT_TRUE(fs::is_empty(dir));
}

// A download reads the whole book in parts before its chapter list is known: together the
// parts give exactly what load() gives chapter by chapter, and refuse what load() refuses.
TEST_F(ChapterCacheTest, ABookReadInPartsGivesWhatLoadGives) {
    ChapterCache cache(dir);
    auto url = [](int i) { return kBook + std::to_string(i) + ".html"; };
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(cache.store(2, kBook, url(i), kRules, "record " + std::to_string(i) + "\r\n"));
    ASSERT_TRUE(cache.store(2, "http://127.0.0.1:8080/book/13/", url(8), kRules, "another book"));
    ASSERT_TRUE(cache.store(3, kBook, url(9), kRules, "same book, another site"));
    std::vector<fs::path> entries;
    for (const fs::path& entry : entryFiles()) {
        if (readFile(entry).find("record ") != std::string::npos)
            entries.push_back(entry);
    }
    ASSERT_EQ(entries.size(), 7u);
    // One entry damaged, one copied under a name that is not its key's, a temporary file.
    const std::string damagedBytes = readFile(entries[0]);
    writeFile(entries[0], damagedBytes.substr(0, damagedBytes.size() - 1));
    const fs::path misnamed = entries[1].parent_path() / "0123456789abcdef";
    fs::copy_file(entries[1], misnamed);
    writeFile(entries[1].parent_path() / ".tmp-Ab12Cd", readFile(entries[1]));

    ChapterCache::BookEntries all;
    for (int part = 0; part < 3; ++part)
        all.absorb(cache.loadBook(2, kBook, part, 3));
    EXPECT_EQ(all.size(), 6u);
    EXPECT_FALSE(fs::exists(entries[0]));
    // A record made under other rules is not given.
    EXPECT_EQ(all.take(2, url(7), "other rules"), std::nullopt);
    int found = 0;
    for (int i = 1; i <= 9; ++i) {
        const std::optional<Text> record = all.take(2, url(i), kRules);
        if (!record)
            continue;
        ++found;
        EXPECT_EQ(*record, "record " + std::to_string(i) + "\r\n");
        // Taken once; the entry stays on disk for load().
        EXPECT_EQ(all.take(2, url(i), kRules), std::nullopt);
        EXPECT_EQ(cache.load(2, kBook, url(i), kRules), record);
    }
    EXPECT_EQ(found, 6);
    EXPECT_EQ(cache.loadBook(2, "http://127.0.0.1:8080/nothing/").size(), 0u);
}

TEST_F(ChapterCacheTest, TheCapRemovesTheLeastRecentlyUsedBooksFirst) {
    const Text record(1000, 'x');
    auto bookUrl = [](char name) { return "http://127.0.0.1:8080/" + std::string(1, name) + "/"; };
    // One chapter each; the cap holds three books as the disk holds them.
    const std::uintmax_t book = oneBookOnDisk(record);
    ChapterCache cache(dir, 3 * book + book / 2);
    for (char name : {'A', 'B', 'C'}) {
        ASSERT_TRUE(cache.store(2, bookUrl(name), bookUrl(name) + "1.html", kRules, record));
    }
    EXPECT_EQ(cache.trim(), 0);
    // Reading A makes it the newest; B is now the oldest.
    ASSERT_TRUE(cache.load(2, bookUrl('A'), bookUrl('A') + "1.html", kRules));
    ASSERT_TRUE(cache.store(2, bookUrl('D'), bookUrl('D') + "1.html", kRules, record));
    EXPECT_EQ(cache.trim(), 1);
    EXPECT_EQ(cache.load(2, bookUrl('B'), bookUrl('B') + "1.html", kRules), std::nullopt);
    for (char name : {'A', 'C', 'D'}) {
        EXPECT_EQ(cache.load(2, bookUrl(name), bookUrl(name) + "1.html", kRules), record) << name;
    }

    // The loads just now used A, C and D in that order, and the order lives on disk: a later
    // run with room for two drops A.
    ChapterCache later(dir, 2 * book + book / 2);
    EXPECT_EQ(later.trim(), 1);
    EXPECT_EQ(later.load(2, bookUrl('A'), bookUrl('A') + "1.html", kRules), std::nullopt);
    EXPECT_TRUE(later.load(2, bookUrl('C'), bookUrl('C') + "1.html", kRules));
    EXPECT_TRUE(later.load(2, bookUrl('D'), bookUrl('D') + "1.html", kRules));
}

// Chapters of 1.4 KB take a whole block each: the cap holds what the disk holds, both when the
// folder is walked and for what was stored since.
TEST_F(ChapterCacheTest, TheCapCountsWhatTheFilesTakeOnDisk) {
    const Text chapter(1400, 'x');
    auto bookUrl = [](char name) { return "http://127.0.0.1:8080/" + std::string(1, name) + "/"; };
    auto storeBook = [&](ChapterCache& cache, char name) {
        for (int i = 1; i <= 40; ++i) {
            ASSERT_TRUE(cache.store(2, bookUrl(name), bookUrl(name) + std::to_string(i) + ".html",
                                    kRules, chapter));
        }
    };
    const fs::path scratch = testing::makeTempDirectory("chapter-cache");
    {
        ChapterCache measure(scratch);
        storeBook(measure, 'A');
    }
    const std::uintmax_t book = diskUse(scratch);
    fs::remove_all(scratch);
    if (book < 40 * 2 * chapter.size()) {
        GTEST_SKIP() << "this file system keeps small files in little more than their length";
    }

    // Room for one and a half books: the bytes of both (about 115 KB) fit, the disk's do not.
    const std::uintmax_t cap = book + book / 2;
    ChapterCache cache(dir, cap);
    storeBook(cache, 'A');
    EXPECT_EQ(cache.trim(), 0);
    storeBook(cache, 'B');
    EXPECT_EQ(cache.trim(), 1);
    EXPECT_LE(diskUse(dir), cap);
    EXPECT_EQ(cache.load(2, bookUrl('A'), bookUrl('A') + "1.html", kRules), std::nullopt);
    EXPECT_EQ(cache.load(2, bookUrl('B'), bookUrl('B') + "1.html", kRules), chapter);

    // A later run walks the folder and counts the same way.
    storeBook(cache, 'A');
    ChapterCache later(dir, cap);
    EXPECT_EQ(later.trim(), 1);
    EXPECT_LE(diskUse(dir), cap);
}

// A record made under other rules (the watermark values were corrected, the cleaning changed)
// is not served, and the new record takes its place instead of lying beside it.
TEST_F(ChapterCacheTest, ARecordMadeUnderOtherRulesIsNotServed) {
    ChapterCache cache(dir);
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", "old rules", "old record"));
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", "old rules"), "old record");
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", "new rules"), std::nullopt);
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", ""), std::nullopt);
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", "new rules", "new record"));
    EXPECT_EQ(ChapterCache(dir).load(2, kBook, kBook + "1.html", "new rules"), "new record");
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", "old rules"), std::nullopt);
    EXPECT_EQ(entryFiles().size(), 1u);
}

// Sets a file's (or a link's own) modification time `seconds` into the past.
void age(const fs::path& path, long seconds) {
    const struct timespec then = {std::time(nullptr) - seconds, 0};
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A pipe, links at an entry's, the stamp's and a book's name: nothing is waited on, nothing is
// read or written through a link, and the user's files stay as they were.
TEST_F(ChapterCacheTest, PlantedPipesAndLinksAreNeitherWaitedOnNorFollowed) {
    const fs::path user = testing::makeTempDirectory("chapter-cache-user");
    {
        ChapterCache cache(dir);
        ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "chapter one"));
        ASSERT_TRUE(cache.store(2, kBook, kBook + "2.html", kRules, "chapter two"));
    }
    std::vector<fs::path> entries = entryFiles();
    ASSERT_EQ(entries.size(), 2u);
    if (readFile(entries[0]).find("chapter one") == std::string::npos) {
        std::swap(entries[0], entries[1]);
    }
    const fs::path bookDir = entries[0].parent_path();
    // Chapter one's name is a pipe nobody writes to; chapter two's a link to a user's file
    // that holds a sound entry; the stamp a link to a user's file of an old date.
    fs::remove(entries[0]);
    ASSERT_EQ(::mkfifo(entries[0].c_str(), 0600), 0);
    fs::rename(entries[1], user / "entry-copy");
    fs::create_symlink(user / "entry-copy", entries[1]);
    const std::string entryCopy = readFile(user / "entry-copy");
    writeFile(user / "notes.txt", "mine");
    age(user / "notes.txt", 86400);
    age(user / "entry-copy", 86400);
    fs::remove(bookDir / "used");
    fs::create_symlink(user / "notes.txt", bookDir / "used");

    // Should a load wait on the pipe, this opens its other end, so the test ends and says so.
    std::atomic<bool> loadsDone{false};
    std::atomic<bool> hadToRelease{false};
    std::jthread watchdog([&] {
        for (int i = 0; i < 500 && !loadsDone.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!loadsDone.load()) {
            hadToRelease = true;
            const int fd = ::open(entries[0].c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    ChapterCache cache(dir);
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), std::nullopt);
    EXPECT_EQ(cache.load(2, kBook, kBook + "2.html", kRules), std::nullopt);
    loadsDone = true;
    watchdog.join();
    EXPECT_FALSE(hadToRelease.load()) << "a load waited on the pipe";

    // The chapters are stored again in place of the pipe and the link.
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "chapter one"));
    ASSERT_TRUE(cache.store(2, kBook, kBook + "2.html", kRules, "chapter two"));
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), "chapter one");
    EXPECT_EQ(cache.load(2, kBook, kBook + "2.html", kRules), "chapter two");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entries[0])));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entries[1])));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bookDir / "used")));

    // The user's files: same bytes, same dates.
    EXPECT_EQ(readFile(user / "notes.txt"), "mine");
    EXPECT_EQ(readFile(user / "entry-copy"), entryCopy);
    for (const char* name : {"notes.txt", "entry-copy"}) {
        struct stat info {};
        ASSERT_EQ(::stat((user / name).c_str(), &info), 0);
        EXPECT_LE(info.st_mtime, std::time(nullptr) - 86000) << name;
    }

    // A book's name that is a link to a user's folder: nothing is read from it or written
    // into it, and the book is made anew as a directory of the cache's own.
    const Text otherBook = kBook + "other/";
    ASSERT_TRUE(ChapterCache(dir).store(2, otherBook, otherBook + "1.html", kRules, "kept"));
    fs::path otherDir;
    for (const auto& item : fs::directory_iterator(dir)) {
        if (item.path() != bookDir) {
            otherDir = item.path();
        }
    }
    ASSERT_FALSE(otherDir.empty());
    auto namesIn = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // The book's directory, a sound entry in it, becomes the user's; a link takes its place.
    fs::rename(otherDir, user / "folder");
    age(user / "folder" / "used", 86400);
    const std::vector<std::string> userFolder = namesIn(user / "folder");
    fs::create_directory_symlink(user / "folder", otherDir);
    ChapterCache fresh(dir);
    EXPECT_EQ(fresh.load(2, otherBook, otherBook + "1.html", kRules), std::nullopt);
    ASSERT_TRUE(fresh.store(2, otherBook, otherBook + "1.html", kRules, "new"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(otherDir)));
    EXPECT_EQ(fresh.load(2, otherBook, otherBook + "1.html", kRules), "new");
    EXPECT_EQ(namesIn(user / "folder"), userFolder);
    struct stat used {};
    ASSERT_EQ(::stat((user / "folder" / "used").c_str(), &used), 0);
    EXPECT_LE(used.st_mtime, std::time(nullptr) - 86000);
    fs::remove_all(user);
}

// A store killed before its rename leaves a temporary file: a later run removes it on touching
// the book once it is old, and leaves a fresh one (another run may be writing it) and every
// other name alone.
TEST_F(ChapterCacheTest, StaleTemporaryFilesOfKilledStoresAreRemoved) {
    ASSERT_TRUE(ChapterCache(dir).store(2, kBook, kBook + "1.html", kRules, "chapter one"));
    const fs::path entry = entryFiles().at(0);
    const fs::path bookDir = entry.parent_path();
    for (const char* name :
         {".tmp-Ab12Cd", ".tmp-Zz99Yy", ".tmp-fresh1", ".tmp-toolong", "notes"}) {
        writeFile(bookDir / name, "PNC1\x0b");
    }
    for (const char* name : {".tmp-Ab12Cd", ".tmp-Zz99Yy", ".tmp-toolong", "notes"}) {
        age(bookDir / name, 3600);
    }
    fs::create_symlink(bookDir / "notes", bookDir / ".tmp-Link01");
    age(bookDir / ".tmp-Link01", 3600);

    ChapterCache cache(dir);
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), "chapter one");
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(bookDir)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".tmp-Link01", ".tmp-fresh1", ".tmp-toolong",
                                               entry.filename().string(), "notes", "used"}));
}

TEST_F(ChapterCacheTest, ClearEmptiesTheCacheAndLeavesForeignFiles) {
    ChapterCache cache(dir);
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "one"));
    ASSERT_TRUE(cache.store(5, kBook + "x/", kBook + "x/1.html", kRules, "two"));
    writeFile(dir / "notes.txt", "mine");
    fs::create_directory(dir / "keep");

    ASSERT_TRUE(cache.clear());
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), std::nullopt);
    EXPECT_EQ(cache.load(5, kBook + "x/", kBook + "x/1.html", kRules), std::nullopt);
    EXPECT_TRUE(entryFiles().size() == 1u && entryFiles()[0] == dir / "notes.txt");
    EXPECT_TRUE(fs::is_directory(dir / "keep"));

    // Usable again afterwards, and a folder that does not exist is already clear.
    ASSERT_TRUE(cache.store(2, kBook, kBook + "1.html", kRules, "again"));
    EXPECT_EQ(cache.load(2, kBook, kBook + "1.html", kRules), "again");
    EXPECT_TRUE(ChapterCache(dir / "missing").clear());
}

TEST_F(ChapterCacheTest, ManyWorkersStoreAndReadAtOnce) {
    constexpr int kWorkers = 100;
    constexpr int kChapters = 40;
    ChapterCache cache(dir);
    auto chapterUrl = [](int i) { return kBook + std::to_string(i) + ".html"; };
    // Two versions of each chapter, long enough that a torn read would show.
    auto version = [](int chapter, int v) {
        return Text(2000 + chapter, static_cast<char>('a' + v)) + std::to_string(chapter);
    };
    std::vector<std::string> failures(kWorkers);
    {
        std::vector<std::jthread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                // Each chapter has several writers and readers at the same moment.
                for (int k = 0; k < 4; ++k) {
                    int chapter = (w + k * 7) % kChapters;
                    if (!cache.store(2, kBook, chapterUrl(chapter), kRules,
                                     version(chapter, w % 2))) {
                        failures[w] += "store " + std::to_string(chapter) + "; ";
                    }
                    std::optional<Text> got = cache.load(2, kBook, chapterUrl(chapter), kRules);
                    if (got != version(chapter, 0) && got != version(chapter, 1)) {
                        failures[w] += "load " + std::to_string(chapter) + "; ";
                    }
                }
            });
        }
    }
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(failures[w], "") << "worker " << w;
    }
    EXPECT_EQ(cache.trim(), 0);
    EXPECT_EQ(entryFiles().size(), static_cast<std::size_t>(kChapters));
    for (int chapter = 0; chapter < kChapters; ++chapter) {
        std::optional<Text> got = cache.load(2, kBook, chapterUrl(chapter), kRules);
        EXPECT_TRUE(got == version(chapter, 0) || got == version(chapter, 1)) << chapter;
    }
}

}  // namespace
}  // namespace pel
