// Writing a file whole: exactly the bytes given, and on any failure the earlier file as it was.
#include "core/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <memory>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/app_fixture.h"

namespace pel {
namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(WriteWholeFile, WritesExactlyTheBytesAndReplacesALongerFile) {
    const std::filesystem::path file = testing::makeTempDirectory("file-write") / "book.txt";
    const std::string bytes("\xD6\xD0\r\n\0\n\x80", 7);
    ASSERT_TRUE(writeWholeFile(file, bytes));
    EXPECT_EQ(contents(file), bytes);

    ASSERT_TRUE(writeWholeFile(file, "ab"));
    EXPECT_EQ(contents(file), "ab");  // nothing of the longer file is left behind

    ASSERT_TRUE(writeWholeFile(file, ""));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"book.txt"});
}

TEST(WriteWholeFile, FalseWhenTheFileCannotBeWritten) {
    const std::filesystem::path dir = testing::makeTempDirectory("file-write");
    EXPECT_FALSE(writeWholeFile(dir / "missing" / "book.txt", "x"));
    EXPECT_FALSE(writeWholeFile(dir, "x"));  // a directory
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // Something other than a regular file stays what it is.
    const std::filesystem::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(writeWholeFile(pipe, "x"));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"pipe"});
}

// A full disk, a sync or a rename that fails: the earlier copy survives whole and nothing
// else is left in the folder.
TEST(WriteWholeFile, AFailingStepLeavesTheEarlierCopyAndNoTemporaryFile) {
    const auto fail = [](int error) {
        return [error](auto&&...) {
            errno = error;
            return -1;
        };
    };
    FileCalls fullDisk;
    fullDisk.write = fail(ENOSPC);
    FileCalls noRoomAfterSome;  // the first bytes go out, then the disk is full
    noRoomAfterSome.write = [calls = 0](int fd, const char* data, std::size_t size) mutable {
        if (++calls > 1) {
            errno = EDQUOT;
            return -1L;
        }
        return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 4)));
    };
    FileCalls syncFails;
    syncFails.sync = fail(EIO);
    FileCalls renameFails;
    renameFails.rename = fail(EXDEV);
    const struct {
        const char* label;
        FileCalls calls;
    } cases[] = {
        {"write", fullDisk},
        {"second write", noRoomAfterSome},
        {"sync", syncFails},
        {"rename", renameFails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path dir = testing::makeTempDirectory("file-write");
        ASSERT_TRUE(writeWholeFile(dir / "book.txt", "the earlier copy"));
        EXPECT_FALSE(writeWholeFile(dir / "book.txt", "a new and longer book", c.calls));
        EXPECT_EQ(contents(dir / "book.txt"), "the earlier copy");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"book.txt"});
        std::filesystem::remove_all(dir);
    }
}

TEST(ReplacingFile, ShortWritesAreContinuedAndPiecesJoinInOrder) {
    const std::filesystem::path dir = testing::makeTempDirectory("file-write");
    FileCalls trickle;
    trickle.write = [](int fd, const char* data, std::size_t size) {
        return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 3)));
    };
    ReplacingFile file(dir / "book.txt", trickle);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.append("第一章\r\n"));
    EXPECT_TRUE(file.append(""));
    EXPECT_TRUE(file.append("第二章\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "book.txt"));  // not before the commit
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents(dir / "book.txt"), "第一章\r\n第二章\r\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"book.txt"});
}

TEST(ReplacingFile, GivenUpWithoutACommitItLeavesTheTargetAlone) {
    const std::filesystem::path dir = testing::makeTempDirectory("file-write");
    ASSERT_TRUE(writeWholeFile(dir / "book.txt", "old"));
    ::chmod((dir / "book.txt").c_str(), 0640);
    {
        ReplacingFile file(dir / "book.txt");
        EXPECT_TRUE(file.append("half a bo"));
    }
    EXPECT_EQ(contents(dir / "book.txt"), "old");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"book.txt"});

    // A replaced file keeps the permissions of the earlier one.
    ASSERT_TRUE(writeWholeFile(dir / "book.txt", "new"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "book.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The same bytes at the target, and only then, let the new copy be dropped: compared over
// several blocks, and never through a link.
TEST(ReplacingFile, MatchesTargetOnlyForTheSameBytesInARegularFile) {
    const std::filesystem::path dir = testing::makeTempDirectory("file-match");
    std::string book;
    for (int i = 0; book.size() < (200u << 10); ++i)
        book += "line " + std::to_string(i) + "\r\n";
    std::string lateChange = book;
    lateChange[150u << 10] ^= 1;  // in the third block
    struct Case {
        const char* what;
        std::string target;  // empty: no file at the target
        bool link;
        bool matches;
    } cases[] = {
        {"the same bytes", book, false, true},
        {"a byte changed in the third block", lateChange, false, false},
        {"one byte longer", book + "x", false, false},
        {"one byte shorter", book.substr(0, book.size() - 1), false, false},
        {"no file", "", false, false},
        {"a link to the same bytes", book, true, false},
    };
    for (const Case& c : cases) {
        const std::filesystem::path target = dir / "book.txt";
        std::filesystem::remove(target);
        if (c.link) {
            ASSERT_TRUE(writeWholeFile(dir / "elsewhere.txt", c.target));
            std::filesystem::create_symlink(dir / "elsewhere.txt", target);
        } else if (!c.target.empty()) {
            ASSERT_TRUE(writeWholeFile(target, c.target));
        }
        ReplacingFile file(target);
        ASSERT_TRUE(file.append(book.substr(0, 70000)) && file.append(book.substr(70000)))
            << c.what;
        EXPECT_EQ(file.matchesTarget(), c.matches) << c.what;
    }
}

// Sets a file's (or a link's own) modification time `seconds` into the past.
void age(const std::filesystem::path& path, long seconds) {
    const struct timespec then = {std::time(nullptr) - seconds, 0};
    const struct timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A book written while its download runs can go unchanged for longer than the stale age: its
// writer's mark keeps it from being taken for a leftover, by another run too, until the
// writer lets go.
TEST(RemoveStaleTemporaries, AFileStillBeingWrittenStays) {
    const std::filesystem::path dir = testing::makeTempDirectory("file-write");
    auto file = std::make_unique<ReplacingFile>(dir / "book.txt");
    ASSERT_TRUE(file->append("the first chapters"));
    const std::string temporary = namesIn(dir).at(0);
    age(dir / temporary, 3600);
    EXPECT_EQ(removeStaleTemporaries(dir, kSaveTemporary), 0);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{temporary});
    ASSERT_TRUE(file->append(" and the rest"));
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(contents(dir / "book.txt"), "the first chapters and the rest");

    // A leftover of the same shape held by nobody goes.
    std::ofstream(dir / ".save-0123456789abcdef.tmp") << "x";
    age(dir / ".save-0123456789abcdef.tmp", 3600);
    EXPECT_EQ(removeStaleTemporaries(dir, kSaveTemporary), 1);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"book.txt"});
}

// A save killed between its first write and its rename leaves its temporary file: the next
// sweep removes it once it is old, and nothing but such leftovers.
TEST(RemoveStaleTemporaries, OnlyOldRegularFilesOfTheGivenShapeGo) {
    const std::filesystem::path dir = testing::makeTempDirectory("file-write");
    const std::filesystem::path outside = testing::makeTempDirectory("file-write");
    std::string leftover;
    {
        ReplacingFile file(dir / "book.txt");
        ASSERT_TRUE(file.append("half a book"));
        leftover = namesIn(dir).at(0);
    }
    // What the killed save would have left under that very name.
    std::ofstream(dir / leftover) << "half a book";
    age(dir / leftover, 3600);

    std::ofstream(dir / ".save-0123456789abcdef.tmp") << "x";  // of our shape, stale
    age(dir / ".save-0123456789abcdef.tmp", 601);
    std::ofstream(dir / ".save-fedcba9876543210.tmp") << "x";  // of our shape, fresh
    age(dir / ".save-fedcba9876543210.tmp", 60);
    for (const char* name :
         {".save-notes.tmp", ".save-0123456789abcdef.tmp.bak", "save-0123456789abcdef.tmp",
          ".save-0123456789abcde.tmp", ".save-0123456789abcd-f.tmp", "book.txt"}) {
        std::ofstream(dir / name) << "user's";
        age(dir / name, 3600);
    }
    // A link of our shape to an old file of the user's, a folder and a pipe: none is ours.
    std::ofstream(outside / "user.txt") << "user's";
    age(outside / "user.txt", 3600);
    std::filesystem::create_symlink(outside / "user.txt", dir / ".save-1111111111111111.tmp");
    age(dir / ".save-1111111111111111.tmp", 3600);
    std::filesystem::create_directory(dir / ".save-2222222222222222.tmp");
    age(dir / ".save-2222222222222222.tmp", 3600);
    ASSERT_EQ(::mkfifo((dir / ".save-3333333333333333.tmp").c_str(), 0600), 0);
    age(dir / ".save-3333333333333333.tmp", 3600);

    EXPECT_EQ(removeStaleTemporaries(dir, kSaveTemporary), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / leftover));
    EXPECT_FALSE(std::filesystem::exists(dir / ".save-0123456789abcdef.tmp"));
    std::vector<std::string> kept = namesIn(dir);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{
                        ".save-0123456789abcd-f.tmp", ".save-0123456789abcde.tmp",
                        ".save-0123456789abcdef.tmp.bak", ".save-1111111111111111.tmp",
                        ".save-2222222222222222.tmp", ".save-3333333333333333.tmp",
                        ".save-fedcba9876543210.tmp", ".save-notes.tmp", "book.txt",
                        "save-0123456789abcdef.tmp"}));
    EXPECT_EQ(contents(outside / "user.txt"), "user's");
    EXPECT_EQ(removeStaleTemporaries(dir / "missing", kSaveTemporary), 0);
}

}  // namespace
}  // namespace pel
