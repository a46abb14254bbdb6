// Where the result page and the books go, over writable and unwritable candidates; the
// private fallback folder and what a folder that cannot be used says about itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/folder_choice.h"
#include "support/app_fixture.h"

namespace pel {
namespace {

using std::filesystem::path;

TEST(ChooseFolders, ProgramFolderWhenWritableElseTheUsersOwnElseAPrivateFallback) {
    const path program = "/opt/pelnoria";
    const path cache = "/home/u/.cache";
    const path downloads = "/home/u/Downloads";
    const path runtime = "/run/user/7";
    const path temporary = "/tmp";
    const path runtimePrivate = privateFolderIn(runtime);
    const path temporaryPrivate = privateFolderIn(temporary);
    struct Case {
        const char* name;
        std::set<path> writable;  // by the probe
        std::set<path> privates;  // made by makePrivate
        path cacheHome;
        path runtime;
        path bookSetting;
        path page;
        path books;
    };
    const Case cases[] = {
        {"portable copy", {program}, {}, cache, runtime, {}, program, program},
        {"installed copy",
         {cache / "Pelnoria"},
         {runtimePrivate},
         cache,
         runtime,
         {},
         cache / "Pelnoria",
         downloads / "Pelnoria"},
        {"installed copy, books set",
         {cache / "Pelnoria"},
         {},
         cache,
         runtime,
         "/srv/books",
         cache / "Pelnoria",
         "/srv/books"},
        {"portable copy, books set",
         {program},
         {},
         cache,
         runtime,
         "/srv/books",
         program,
         "/srv/books"},
        // ~/.cache a file, or no home at all: the page goes where the system keeps such files.
        {"cache unwritable",
         {},
         {runtimePrivate, temporaryPrivate},
         cache,
         runtime,
         {},
         runtimePrivate,
         downloads / "Pelnoria"},
        {"no cache folder known",
         {},
         {runtimePrivate},
         {},
         runtime,
         {},
         runtimePrivate,
         downloads / "Pelnoria"},
        {"no runtime folder",
         {},
         {temporaryPrivate},
         cache,
         {},
         {},
         temporaryPrivate,
         downloads / "Pelnoria"},
        {"runtime folder refused",
         {},
         {temporaryPrivate},
         cache,
         runtime,
         {},
         temporaryPrivate,
         downloads / "Pelnoria"},
        // Nothing at all: the page names the user's folder, where the failure can be fixed.
        {"nothing writable",
         {},
         {},
         cache,
         runtime,
         {},
         cache / "Pelnoria",
         downloads / "Pelnoria"},
    };
    for (const Case& c : cases) {
        const Folders folders = chooseFolders(
            {program, c.cacheHome, downloads, c.bookSetting, c.runtime, temporary},
            [&](const path& dir) { return c.writable.count(dir) > 0; },
            [&](const path& dir) { return c.privates.count(dir) > 0; });
        EXPECT_EQ(folders.pageDirectory, c.page) << c.name;
        EXPECT_EQ(folders.bookDirectory, c.books) << c.name;
        // The spare book folder is the temporary one: the runtime folder goes at logout.
        EXPECT_EQ(folders.spareBookDirectory, temporaryPrivate) << c.name;
    }
    EXPECT_EQ(temporaryPrivate, temporary / ("pelnoria-" + std::to_string(::geteuid())));
    EXPECT_TRUE(privateFolderIn("relative").empty());
    EXPECT_TRUE(privateFolderIn({}).empty());
}

TEST(CanWriteInto, CreatesTheFolderAndLeavesNothingBehind) {
    const path base = testing::makeTempDirectory("pelnoria-probe");
    const path fresh = base / "a" / "b";
    EXPECT_TRUE(canWriteInto(fresh));
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    EXPECT_TRUE(std::filesystem::is_empty(fresh));

    // A folder under a regular file cannot exist, for root as for anyone.
    const path blocker = base / "file";
    { std::ofstream(blocker) << "x"; }
    EXPECT_FALSE(canWriteInto(blocker / "dir"));
    EXPECT_FALSE(canWriteInto(blocker));
    EXPECT_FALSE(canWriteInto(path()));

    EXPECT_EQ(folderFault(fresh), "");
    EXPECT_EQ(folderFault(blocker), "is a file, not a folder");
    EXPECT_EQ(folderFault(blocker / "dir"), "cannot be created: Not a directory");
    if (::geteuid() != 0) {
        const path readOnly = base / "read-only";
        std::filesystem::create_directory(readOnly);
        std::filesystem::permissions(readOnly, std::filesystem::perms(0555));
        EXPECT_EQ(folderFault(readOnly), "cannot be written");
        EXPECT_EQ(folderFault(readOnly / "sub"), "cannot be created: Permission denied");
        std::filesystem::permissions(readOnly, std::filesystem::perms(0755));
    }
    std::filesystem::remove_all(base);
}

mode_t modeOf(const path& p) {
    struct stat info {};
    ::lstat(p.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(MakePrivateFolder, MakesOrTightensAFolderOfOursAndRefusesAnythingElse) {
    const path base = testing::makeTempDirectory("pelnoria-private");
    const path fresh = base / "fresh";
    ASSERT_TRUE(makePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
    EXPECT_TRUE(makePrivateFolder(fresh));  // found again on the next start

    // Ours but open to others (made by an older run, or by hand): closed before use.
    const path loose = base / "loose";
    std::filesystem::create_directory(loose);
    std::filesystem::permissions(loose, std::filesystem::perms(0777));
    EXPECT_TRUE(makePrivateFolder(loose));
    EXPECT_EQ(modeOf(loose), 0700u);

    // A link planted at the name, even to a folder of ours, and a file are not used.
    const path link = base / "link";
    std::filesystem::create_directory_symlink(fresh, link);
    EXPECT_FALSE(makePrivateFolder(link));
    const path file = base / "file";
    { std::ofstream(file) << "x"; }
    EXPECT_FALSE(makePrivateFolder(file));
    EXPECT_FALSE(makePrivateFolder(base / "missing" / "parent"));
    EXPECT_FALSE(makePrivateFolder({}));

    // A folder of another user, as one planted in /tmp before our first start would be.
    if (::geteuid() == 0) {
        const path theirs = base / "theirs";
        std::filesystem::create_directory(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        std::filesystem::permissions(theirs, std::filesystem::perms(0700));
        EXPECT_FALSE(makePrivateFolder(theirs));
        EXPECT_EQ(modeOf(theirs), 0700u);
    }
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace pel
