// The site file's lines as written: what the scan accepts, and each fault with what it names.
#include <gtest/gtest.h>

#include <string>

#include "core/ini_text.h"

namespace pel {
namespace {

// Keys are joined to their section as "section/key", and a key set before any section keeps its
// bare name. Blanks around section names, keys and values are dropped, so "[ marks ]" becomes
// "marks". A line splits only at its first "=", which is why "equals = a=b" gives "a=b".
TEST(IniText, ReadsSectionsKeysAndCommentsInEveryLineEnd) {
    // A byte order mark, CR LF, a lone CR and a last line without an end; comments of both
    // kinds; blanks around names and values; a key before the first section.
    const std::string text =
        "\xEF\xBB\xBFtop = 1\r\n"
        "; a comment\r\n"
        "  # another = comment\n"
        "\n"
        "[sites]\r"
        "\tsite1\t=  http://one.example  \n"
        "empty =\n"
        "[ marks ]\n"
        "meike_name = 美克\n"
        "site1 = same name, other section\n"
        "equals = a=b";
    const IniScan scan = scanIniText(text);
    // On failure the scan's key and reason are printed, so a broken case shows what the scanner
    // blamed.
    ASSERT_TRUE(scan.valid) << scan.key << " " << scan.reason;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"top", "1"},
        {"sites/site1", "http://one.example"},
        {"sites/empty", ""},
        {"marks/meike_name", "美克"},
        {"marks/site1", "same name, other section"},
        {"marks/equals", "a=b"},
    };
    ASSERT_EQ(scan.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(scan.entries[i].key, expected[i].first);
        EXPECT_EQ(scan.entries[i].value, expected[i].second);
    }
    EXPECT_EQ(scan.entries[1].line, 6);
    EXPECT_TRUE(scanIniText("").valid);
}

// The scan's key says where the fault lies: "section/key" for a readable key, "[section]" for a
// repeated section, and "line N" when the comment, key or section name itself is at fault.
TEST(IniText, EachFaultNamesItsKeySectionOrLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        std::string reason;
    };
    const Case cases[] = {
        {"GBK value", "[marks]\nmeike_name = \xC3\xC0\xBF\xCB\n", "marks/meike_name",
         "is not UTF-8 text: the file must be saved as UTF-8"},
        {"GBK comment", "[marks]\n; \xC3\xC0\xBF\xCB\n", "line 2",
         "is not UTF-8 text: the file must be saved as UTF-8"},
        {"GBK key", "[marks]\n\xC3\xC0 = 1\n", "line 2",
         "is not UTF-8 text: the file must be saved as UTF-8"},
        {"GBK section", "[\xC3\xC0]\n", "line 1",
         "is not UTF-8 text: the file must be saved as UTF-8"},
        {"duplicate key", "[sites]\nsite1 = a\n\nsite1 = b\n", "sites/site1",
         "is set twice, on lines 2 and 4: keep one of them"},
        {"duplicate section", "[sites]\nsite1 = a\n[marks]\n[sites]\nsite2 = b\n", "[sites]",
         "opens twice, on lines 1 and 4: give each section once"},
        {"line without =", "[sites]\nsite1 http://one.example\n", "line 2",
         "is neither a [section], a key = value line nor a comment (;)"},
        {"unclosed section", "[sites\n", "line 1",
         "opens a section with \"[\" but does not end in \"]\""},
        {"section without a name", "[ ]\n", "line 1", "opens a section with no name"},
        {"no key", "[sites]\n = x\n", "line 2", "has no key before \"=\""},
    };
    for (const Case& c : cases) {
        const IniScan scan = scanIniText(c.text);
        EXPECT_FALSE(scan.valid) << c.name;
        EXPECT_EQ(scan.key, c.key) << c.name;
        EXPECT_EQ(scan.reason, c.reason) << c.name;
        // A faulty scan returns no entries at all, not even those read before the fault.
        EXPECT_TRUE(scan.entries.empty()) << c.name;
    }
}

TEST(IniText, Utf8IsCheckedToTheLetter) {
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    // Each refused case breaks one UTF-8 rule: a continuation byte with no lead, a sequence cut
    // short, an overlong form, a surrogate, or a code point above U+10FFFF. The accepted four-byte
    // case shows U+10FFFF itself still passes.
    const Case cases[] = {
        {"ASCII", "abc", true},
        {"two, three and four bytes", "\xC3\xA9\xE7\xBE\x8E\xF0\x9F\x98\x80", true},
        {"last character", "\xF4\x8F\xBF\xBF", true},
        {"stray continuation", "\x80", false},
        {"cut short", "\xE7\xBE", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"GBK", "\xC3\xC0\xBF\xCB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUtf8(c.bytes), c.utf8) << c.name;
}

}  // namespace
}  // namespace pel
