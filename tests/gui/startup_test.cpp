// The start-up's site file and folders: which file is read, what a good or a bad one does to
// the table and the demo sites, and where the files of the run go.
#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "build_config.h"
#include "core/folder_choice.h"
#include "gui/program_icon.h"
#include "gui/startup.h"
#include "text/encoding.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

using Overrides = std::map<std::string, std::optional<std::string>>;  // nullopt: leave out

// A site file with every key; `site1` tells the files apart. Comments as the example file
// writes them, and a UTF-8 value.
std::string siteFileText(const std::string& site1, const Overrides& overrides = {}) {
    // Keys take the form "section/key". The map keeps them sorted, so the keys of each section
    // come out together. Overrides may also add new sections such as [paths] or [cache].
    std::map<std::string, std::string> values = {
        {"sites/site1", site1},
        {"sites/site2", "https://two.example:8443"},
        {"sites/site3", "http://three.example"},
        {"sites/site4", "http://four.example"},
        {"sites/site5", "http://five.example"},
        {"sites/site6", "http://six.example"},
        {"sites/site2_domain", "two.example"},
        {"sites/site3_domain", "three.example"},
        {"sites/site4_domain", "four.example"},
        {"sites/update", "http://update.example/pzwj/txtyz.php"},
        {"marks/xsw_host", "www.xsw.example"},
        {"marks/meike_name", "美克"},
        {"marks/meike_host", "www.meike.example"},
        {"marks/site3_domain", "ddd.ab.cn"},
        {"marks/site4_host", "www.four.example"},
        {"marks/site4_mobile_host", "m.four.example"},
    };
    // A present value replaces or adds a key. A nullopt value removes the key, which produces a
    // "missing" problem.
    for (const auto& [key, value] : overrides) {
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    }
    // A ";" comment is written at the top and before every key, so the reader must skip comments
    // everywhere.
    std::string text = "; a site file\n";
    std::string section;
    for (const auto& [key, value] : values) {
        const std::string group = key.substr(0, key.find('/'));
        // A new "[section]" header is opened when the group changes. For example, "marks/xsw_host"
        // after "cache/size_mb" writes "[marks]".
        if (group != section) {
            text += "\n[" + group + "]\n";
            section = group;
        }
        text += "; the next key\n" + key.substr(key.find('/') + 1) + " = " + value + "\n";
    }
    return text;
}

// Each test gets a fresh folder tree under PELNORIA_TEST_TMP, or /tmp when that variable is unset.
// TearDown removes it, so files from one test never reach another.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* root = std::getenv("PELNORIA_TEST_TMP");
        std::random_device random;
        // A random suffix keeps concurrent runs apart.
        root_ = fs::path(root != nullptr ? root : "/tmp") / ("startup-" + std::to_string(random()));
        paths_.programDirectory = root_ / "program";
        paths_.configHome = root_ / "config";
        paths_.cacheHome = root_ / "cache";
        paths_.downloadFolder = root_ / "downloads";
        fs::create_directories(paths_.programDirectory);
        // The "Pelnoria" folder under the config home holds the user's site file.
        fs::create_directories(paths_.configHome / "Pelnoria");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the parent folders first, so the file can be written anywhere under root_.
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // The two files that are searched without --sites: the program folder's file first, then the
    // user's.
    fs::path programFile() const { return paths_.programDirectory / "pelnoria.ini"; }
    fs::path configFile() const { return paths_.configHome / "Pelnoria" / "pelnoria.ini"; }

    // The program's folder writable or not as asked (an installed copy's is not); every other
    // folder as the file system answers.
    Startup start(const CommandLine& line, bool programWritable = true) const {
        // The predicate fixes the program folder's answer and asks the real file system for every
        // other folder.
        return prepareStartup(line, paths_, buildSettings(), [&](const fs::path& dir) {
            return dir == paths_.programDirectory ? programWritable : canWriteInto(dir);
        });
    }

    fs::path root_;
    StartupPaths paths_;
};

// A command line naming a site file, optionally with --demo.
CommandLine withSites(const fs::path& file, bool demo = false) {
    CommandLine line;
    line.sitesFile = QString::fromStdString(file.string());
    line.demo = demo;
    return line;
}

CommandLine demoLine() {
    CommandLine line;
    line.demo = true;
    return line;
}

// The cases check the order in which files are tried: --demo beats everything, then --sites, then
// the program folder, then the user's folder.
TEST_F(StartupTest, TheFirstFileFoundGivesTheTableAndTheDemoSitesStayOff) {
    const AppSettings build = buildSettings();
    const fs::path given = root_ / "given.ini";
    struct Case {
        const char* name;
        bool programFile;
        bool configFile;
        CommandLine line;
        // An empty value means the build's own table is expected.
        std::string site1;  // empty: the build's table
    };
    const Case cases[] = {
        {"no file", false, false, {}, ""},
        {"user's configuration folder", false, true, {}, "http://config.example"},
        {"program folder before the user's", true, true, {}, "http://program.example"},
        {"--sites before both", true, true, withSites(given), "http://given.example"},
        {"--demo ignores the folders' files", true, true, demoLine(), ""},
        {"--demo ignores --sites", true, true, withSites(given, true), ""},
    };
    // The --sites file is written once. The two folder files are removed and rewritten per case,
    // so no case inherits another's files.
    write(given, siteFileText("http://given.example"));
    for (const Case& c : cases) {
        fs::remove(programFile());
        fs::remove(configFile());
        if (c.programFile)
            write(programFile(), siteFileText("http://program.example"));
        if (c.configFile)
            write(configFile(), siteFileText("http://config.example"));
        const Startup startup = start(c.line);
        EXPECT_TRUE(startup.problem.isEmpty()) << c.name << ": " << startup.problem.toStdString();
        if (c.site1.empty()) {
            EXPECT_EQ(startup.settings.sites.baseUrl, build.sites.baseUrl) << c.name;
            EXPECT_EQ(startup.settings.marks.meikeName, build.marks.meikeName) << c.name;
            // With no file in use, the demo sites start only when the build enables them.
            EXPECT_EQ(startup.startDemoSites, PELNORIA_SITES_DEMO == 1) << c.name;
        } else {
            // Index 1 holds the value the file gave as site1.
            EXPECT_EQ(startup.settings.sites.baseUrl[1], c.site1) << c.name;
            EXPECT_EQ(startup.settings.sites.updateUrl, "http://update.example/pzwj/txtyz.php")
                << c.name;
            EXPECT_EQ(startup.settings.marks.meikeName, gbk("美克")) << c.name;
            EXPECT_FALSE(startup.startDemoSites) << c.name;
        }
    }
}

// Each case breaks one key of an otherwise good file in the user's folder. The build's table and
// demo setting must survive.
TEST_F(StartupTest, ABadFileGivesTheBuildsTableAndSaysWhichFileKeyAndWhy) {
    const AppSettings build = buildSettings();
    struct Case {
        Overrides overrides;
        std::string expected;  // in the message after the file's name
    };
    const Case cases[] = {
        {{{"sites/site2", "ftp://two.example"}},
         "[sites] site2 must start with http:// or https://"},
        {{{"sites/site3", "http://three.example/"}}, "[sites] site3 must not end in a slash"},
        {{{"marks/site3_domain", "dddemo.c"}}, "[marks] site3_domain must be nine ASCII"},
        {{{"marks/meike_host", std::nullopt}}, "[marks] meike_host is missing"},
        {{{"sites/update", "http://update.example/txtyz.php"}},
         "[sites] update must end in /pzwj/txtyz.php"},
        {{{"paths/books", "relative"}}, "[paths] books must be an absolute folder"},
    };
    // Only the config file exists in this loop, so every problem names that file.
    for (const Case& c : cases) {
        write(configFile(), siteFileText("http://config.example", c.overrides));
        const Startup startup = start({});
        const std::string problem = startup.problem.toStdString();
        // The message must name the file as well as the key.
        EXPECT_NE(problem.find(configFile().string()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
        EXPECT_EQ(startup.settings.sites.baseUrl, build.sites.baseUrl) << c.expected;
        EXPECT_EQ(startup.settings.marks.site3Domain, build.marks.site3Domain) << c.expected;
        EXPECT_EQ(startup.startDemoSites, PELNORIA_SITES_DEMO == 1) << c.expected;
    }

    // A bad file found first is not passed over for a good one further on.
    write(programFile(), siteFileText("http://program/"));
    write(configFile(), siteFileText("http://config.example"));
    Startup startup = start({});
    EXPECT_NE(startup.problem.toStdString().find(programFile().string() + " is not used"),
              std::string::npos)
        << startup.problem.toStdString();
    EXPECT_EQ(startup.settings.sites.baseUrl, build.sites.baseUrl);

    // Nor is a --sites file that is not there.
    startup = start(withSites(root_ / "missing.ini"));
    EXPECT_NE(startup.problem.toStdString().find("missing.ini is not used: there is no such file"),
              std::string::npos)
        << startup.problem.toStdString();
    EXPECT_EQ(startup.settings.sites.baseUrl, build.sites.baseUrl);
}

// What the INI reader would change, and what the scan refuses, each with its message; the
// table and the demo sites stay the build's.
TEST_F(StartupTest, ASiteFileValueTheReaderWouldChangeIsRefusedAndSaysWhy) {
    // Values are refused when the INI reader would silently read them differently, or when a
    // line-by-line scan flags them.
    const AppSettings build = buildSettings();
    // A regular file, used where a book folder is expected.
    const fs::path aFile = root_ / "a-file";
    write(aFile, "x");
    struct Case {
        const char* name;
        std::string text;      // the whole file
        std::string expected;  // in the message after the file's name
    };
    // A good file with a single key changed.
    const auto with = [](const char* key, std::string value) {
        return siteFileText("http://config.example", {{key, std::move(value)}});
    };
    // Replaces the first match only.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string good = siteFileText("http://config.example");
    // The duplicate key is inserted right after the "[marks]" header, so xsw_host also appears
    // later in its sorted place. The duplicate section is appended at the end of the file.
    const Case cases[] = {
        {"GBK value", with("marks/meike_name", "\xC3\xC0\xBF\xCB"),
         "[marks] meike_name is not UTF-8 text: the file must be saved as UTF-8"},
        {"semicolon", with("marks/meike_name", "美;克"),
         "[marks] meike_name \"美;克\" would be read as \"美\": \";\" starts a comment"},
        {"trailing comment", with("sites/site2", "http://two.example ; the old one"),
         "[sites] site2 \"http://two.example ; the old one\" would be read as "
         "\"http://two.example\": \";\" starts a comment"},
        {"comma and blank", with("marks/meike_name", "美, 克"),
         "[marks] meike_name \"美, 克\" would be read as \"美,克\": \",\" makes a list"},
        {"quotes", with("marks/meike_name", "\"美克\""),
         "[marks] meike_name \"\"美克\"\" would be read as \"美克\": an INI file takes quotes off"},
        {"backslash", with("marks/xsw_host", "www\\x41.example"),
         "[marks] xsw_host \"www\\x41.example\" would be read as"},
        {"no GBK form", with("marks/meike_name", "美\xF0\x9F\x98\x80"),
         "[marks] meike_name holds a character that has no GBK form"},
        {"duplicate key", replaced(good, "[marks]\n", "[marks]\nxsw_host = www.other.example\n"),
         "[marks] xsw_host is set twice, on lines"},
        {"duplicate section", good + "\n[sites]\nsite7 = http://seven.example\n",
         "[sites] opens twice, on lines"},
        {"line without =", good + "site1 http://one.example\n",
         "is neither a [section], a key = value line nor a comment (;)"},
        {"books a file", with("paths/books", aFile.string()),
         "[paths] books " + aFile.string() + " is a file, not a folder"},
        {"books under a file", with("paths/books", (aFile / "books").string()),
         "[paths] books " + (aFile / "books").string() + " cannot be created: Not a directory"},
    };
    // Every case must be refused as a whole file and leave the build's table in place.
    for (const Case& c : cases) {
        write(configFile(), c.text);
        const Startup startup = start({});
        const std::string problem = startup.problem.toStdString();
        EXPECT_NE(problem.find(configFile().string() + " is not used: "), std::string::npos)
            << c.name << ": " << problem;
        EXPECT_NE(problem.find(c.expected), std::string::npos) << c.name << ": " << problem;
        EXPECT_EQ(startup.settings.sites.baseUrl, build.sites.baseUrl) << c.name;
        EXPECT_EQ(startup.settings.marks.meikeName, build.marks.meikeName) << c.name;
        EXPECT_EQ(startup.startDemoSites, PELNORIA_SITES_DEMO == 1) << c.name;
    }

    // What the reader reads as written is used as written: a comma without blanks, "=" in a
    // value, tabs, CR LF and a byte order mark.
    std::string crlf = "\xEF\xBB\xBF";
    for (char ch : with("marks/meike_name", "美,克=\t1")) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    write(configFile(), crlf);
    const Startup startup = start({});
    EXPECT_TRUE(startup.problem.isEmpty()) << startup.problem.toStdString();
    // The UTF-8 value is kept in GBK form.
    EXPECT_EQ(startup.settings.marks.meikeName, gbk("美,克=\t1"));
    EXPECT_EQ(startup.settings.sites.baseUrl[1], "http://config.example");
}

// A writable program folder takes both pages and books. Otherwise both go to Pelnoria folders
// under the user's cache and download folders, which are created.
TEST_F(StartupTest, FilesGoBesideTheProgramOrToTheUsersFolders) {
    Startup startup = start({}, true);
    EXPECT_EQ(startup.settings.pageDirectory, paths_.programDirectory);
    EXPECT_EQ(startup.settings.bookDirectory, paths_.programDirectory);

    startup = start({}, false);
    EXPECT_EQ(startup.settings.pageDirectory, paths_.cacheHome / "Pelnoria");
    EXPECT_EQ(startup.settings.bookDirectory, paths_.downloadFolder / "Pelnoria");
    EXPECT_TRUE(fs::is_directory(paths_.cacheHome / "Pelnoria"));
    EXPECT_TRUE(fs::is_directory(paths_.downloadFolder / "Pelnoria"));

    // The site file's book folder, made when missing; a file at fault sets no folder.
    const fs::path books = root_ / "my books";
    write(configFile(), siteFileText("http://config.example", {{"paths/books", books.string()}}));
    startup = start({}, false);
    EXPECT_EQ(startup.settings.bookDirectory, books);
    EXPECT_EQ(startup.settings.pageDirectory, paths_.cacheHome / "Pelnoria");
    EXPECT_TRUE(fs::is_directory(books));
    // A bad file sets no book folder, so the writable program folder is used again.
    write(configFile(), siteFileText("http://config/", {{"paths/books", books.string()}}));
    startup = start({}, true);
    EXPECT_FALSE(startup.problem.isEmpty());
    EXPECT_EQ(startup.settings.bookDirectory, paths_.programDirectory);
}

// ~/.cache a file, or no home folder at all (no cache folder known): the result page goes to
// a folder of this user alone in the runtime folder, else the temporary one, and nothing is
// said; only when no folder at all can take it does the start say why no cover will show.
TEST_F(StartupTest, APageFolderThatCannotBeWrittenFallsBackToAPrivateFolder) {
    // The cache home is a regular file, or is unknown. The page folder then falls back to a
    // private folder in the runtime folder, or in the temporary folder when there is no runtime
    // folder.
    const fs::path runtime = root_ / "run";
    const fs::path temporary = root_ / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(temporary);
    paths_.runtimeDirectory = runtime;
    paths_.temporaryDirectory = temporary;
    const fs::path cacheFile = root_ / "home" / ".cache";
    write(cacheFile, "not a folder");
    struct Case {
        const char* name;
        fs::path cacheHome;
        fs::path runtime;
        fs::path page;
    };
    const Case cases[] = {
        {"~/.cache a file", cacheFile, runtime, privateFolderIn(runtime)},
        {"no home folder", {}, runtime, privateFolderIn(runtime)},
        {"no runtime folder either", cacheFile, {}, privateFolderIn(temporary)},
    };
    for (const Case& c : cases) {
        paths_.cacheHome = c.cacheHome;
        paths_.runtimeDirectory = c.runtime;
        const Startup startup = start({}, false);
        EXPECT_EQ(startup.settings.pageDirectory, c.page) << c.name;
        // A private folder gives its owner every permission and gives others none.
        EXPECT_EQ(fs::status(c.page).permissions(), fs::perms::owner_all) << c.name;
        EXPECT_TRUE(startup.pageProblem.isEmpty()) << c.name;
        // In every case the spare book folder is a private folder in the temporary folder.
        EXPECT_EQ(startup.settings.spareBookDirectory, privateFolderIn(temporary)) << c.name;
    }

    // Nowhere at all: the page names the user's cache folder, and the start says why.
    paths_.cacheHome = cacheFile;
    paths_.runtimeDirectory.clear();
    // With no runtime folder and a temporary folder that does not exist, nothing can take the
    // page.
    paths_.temporaryDirectory = root_ / "missing";
    const Startup startup = start({}, false);
    // The page path still names the cache home, and pageProblem explains why no cover will show.
    EXPECT_EQ(startup.settings.pageDirectory, cacheFile / "Pelnoria");
    EXPECT_NE(startup.pageProblem.toStdString().find("No folder can be written for the list of "
                                                     "covers"),
              std::string::npos)
        << startup.pageProblem.toStdString();
}

// The chapter cache goes under the cache home's Pelnoria folder, with the build's size unless the
// site file changes it.
TEST_F(StartupTest, TheChapterCacheLivesInTheCacheFolderAndTheSiteFileSizesOrStopsIt) {
    const fs::path folder = paths_.cacheHome / "Pelnoria" / "chapters";
    const AppSettings build = buildSettings();
    Startup startup = start({});
    EXPECT_EQ(startup.settings.chapterCacheDirectory, folder);
    EXPECT_EQ(startup.settings.chapterCacheBytes, build.chapterCacheBytes);
    EXPECT_TRUE(startup.settings.readChapterCache);
    // Made by the first store, not here.
    EXPECT_FALSE(fs::exists(folder));

    CommandLine noCache;
    noCache.noCache = true;
    // --no-cache stops reads only. The folder is still set, so chapters are still stored.
    startup = start(noCache);
    EXPECT_EQ(startup.settings.chapterCacheDirectory, folder);  // still written
    EXPECT_FALSE(startup.settings.readChapterCache);

    write(configFile(), siteFileText("http://config.example", {{"cache/size_mb", "64"}}));
    startup = start({});
    EXPECT_TRUE(startup.problem.isEmpty()) << startup.problem.toStdString();
    // size_mb is in mebibytes: 64 << 20 is 67,108,864 bytes.
    EXPECT_EQ(startup.settings.chapterCacheBytes, std::uintmax_t{64} << 20);
    EXPECT_EQ(startup.settings.chapterCacheDirectory, folder);

    write(configFile(), siteFileText("http://config.example", {{"cache/enabled", "false"}}));
    startup = start({});
    EXPECT_TRUE(startup.problem.isEmpty()) << startup.problem.toStdString();
    // enabled = false clears the folder, which turns off storing as well as reading.
    EXPECT_TRUE(startup.settings.chapterCacheDirectory.empty());

    // A fault in [cache] is a fault of the file, reported as any other.
    write(configFile(), siteFileText("http://config.example", {{"cache/size_mb", "lots"}}));
    startup = start({});
    EXPECT_NE(startup.problem.toStdString().find("[cache] size_mb must be a whole number"),
              std::string::npos)
        << startup.problem.toStdString();
    // A bad [cache] value leaves the default folder and size in place.
    EXPECT_EQ(startup.settings.chapterCacheDirectory, folder);
    EXPECT_EQ(startup.settings.chapterCacheBytes, build.chapterCacheBytes);

    // With no cache folder known there is no cache, never one in the working folder.
    paths_.cacheHome.clear();
    // An empty or relative cache home gives no cache folder, so no cache is ever made in the
    // working folder.
    EXPECT_TRUE(chapterCacheFolder(paths_).empty());
    paths_.cacheHome = "relative";
    EXPECT_TRUE(chapterCacheFolder(paths_).empty());
}

// The example file in the docs folder must be valid and must use only ".example" hosts.
TEST(ExampleSiteFile, IsAGoodFileOfPlaceholderHosts) {
    const SiteFileOutcome outcome =
        readSiteFile(QStringLiteral(PELNORIA_SOURCE_DIR "/docs/pelnoria.example.ini"));
    ASSERT_TRUE(outcome.check.valid) << outcome.problem.toStdString();
    for (int site = 1; site <= kSiteCount; ++site) {
        const std::string url = outcome.check.sites.baseUrl[site];
        // The last eight characters must be ".example".
        EXPECT_EQ(url.substr(url.size() - 8), ".example") << url;
    }
    // The book folder is shown commented out: the example sets none.
    EXPECT_TRUE(outcome.check.bookDirectory.empty());
    EXPECT_TRUE(outcome.check.cacheEnabled);
    // The example's cache size is 512 mebibytes.
    EXPECT_EQ(outcome.check.cacheBytes, std::uintmax_t{512} << 20);
}

// The icon must carry 48, 128 and 256 pixel versions, and a 256-pixel request returns that size
// exactly.
TEST(ProgramIcon, HasTheThreeSizesOfTheDesktopIcon) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {48, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    EXPECT_EQ(icon.pixmap(256).size(), QSize(256, 256));
}

}  // namespace
}  // namespace pel
