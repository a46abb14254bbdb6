// The site file's values: a good file gives its whole table, any fault gives none of it and
// names the key.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/site_file.h"
#include "text/encoding.h"

namespace pel {
namespace {

// This table passes every check. Site1, site5 and site6 have no "_domain" key under [sites], and
// site5's upper-case scheme and host are accepted.
SiteFileValues goodValues() {
    return {
        {"sites/site1", "http://one.example"},
        {"sites/site2", "https://two.example:8443"},
        {"sites/site3", "http://127.0.0.1:8003"},
        {"sites/site4", "http://[::1]:8004"},
        {"sites/site5", "HTTP://Five.Example"},
        {"sites/site6", "http://six-6.example"},
        {"sites/site2_domain", "two.example"},
        {"sites/site3_domain", "127.0.0.1:8003"},
        {"sites/site4_domain", "four.example"},
        {"sites/update", "https://update.example/pzwj/txtyz.php"},
        {"marks/xsw_host", "www.xsw.example"},
        {"marks/meike_name", "美克"},
        {"marks/meike_host", "www.meike.example"},
        {"marks/site3_domain", "ddd.ab.cn"},
        {"marks/site4_host", "www.four.example"},
        {"marks/site4_mobile_host", "m.four.example"},
    };
}

TEST(SiteFile, AGoodFileGivesEveryValueOfItsTable) {
    SiteFileValues values = goodValues();
    values["paths/books"] = "/home/someone/书";
    values["other/ignored"] = "anything";
    // Keys outside the checked layout, such as "other/ignored", are not faults, while
    // "paths/books" is read into bookDirectory.
    const SiteFileCheck check = checkSiteFile(values);
    ASSERT_TRUE(check.valid) << check.key << " " << check.reason;
    EXPECT_EQ(check.sites.baseUrl[1], "http://one.example");
    EXPECT_EQ(check.sites.baseUrl[4], "http://[::1]:8004");
    EXPECT_EQ(check.sites.baseUrl[6], "http://six-6.example");
    // Domain markers are indexed by site number, like base URLs. A site with no "_domain" key gets
    // an empty marker, as sites 1 and 5 show.
    EXPECT_EQ(check.sites.domainMarker[1], "");
    EXPECT_EQ(check.sites.domainMarker[3], "127.0.0.1:8003");
    EXPECT_EQ(check.sites.domainMarker[5], "");
    EXPECT_EQ(check.sites.updateUrl, "https://update.example/pzwj/txtyz.php");
    EXPECT_EQ(check.marks.xswHost, "www.xsw.example");
    EXPECT_EQ(check.marks.meikeName, gbk("美克"));  // the table holds GBK text
    EXPECT_EQ(check.marks.meikeHost, "www.meike.example");
    EXPECT_EQ(check.marks.site3Domain, "ddd.ab.cn");
    EXPECT_EQ(check.marks.site4Host, "www.four.example");
    EXPECT_EQ(check.marks.site4MobileHost, "m.four.example");
    EXPECT_EQ(check.bookDirectory, std::filesystem::path("/home/someone/书"));

    // useSiteFile copies a valid check's site and mark tables into settings that start from their
    // defaults.
    AppSettings settings = buildSettings();
    useSiteFile(settings, check);
    EXPECT_EQ(settings.sites.baseUrl, check.sites.baseUrl);
    EXPECT_EQ(settings.sites.domainMarker, check.sites.domainMarker);
    EXPECT_EQ(settings.marks.site3Domain, "ddd.ab.cn");

    // Leaving out paths/books is not a fault; bookDirectory is then simply empty.
    values.erase("paths/books");
    EXPECT_TRUE(checkSiteFile(values).bookDirectory.empty());
}

TEST(SiteFile, TheCacheKeysAreOptionalAndSetTheCache) {
    SiteFileValues values = goodValues();
    SiteFileCheck check = checkSiteFile(values);
    ASSERT_TRUE(check.valid);
    // With neither cache key set, the cache stays on and useSiteFile leaves the default byte limit
    // untouched.
    EXPECT_TRUE(check.cacheEnabled);
    AppSettings settings = buildSettings();
    const std::uintmax_t defaultBytes = settings.chapterCacheBytes;
    useSiteFile(settings, check);
    EXPECT_EQ(settings.chapterCacheBytes, defaultBytes);

    // 1048576 MB is the highest size allowed, and 1048576 × 2^20 bytes is 2^40. A capitalised
    // "False" is taken as false, and the size is still applied while the cache is off.
    values["cache/size_mb"] = "1048576";
    values["cache/enabled"] = "False";
    check = checkSiteFile(values);
    ASSERT_TRUE(check.valid) << check.key << " " << check.reason;
    EXPECT_FALSE(check.cacheEnabled);
    useSiteFile(settings, check);
    EXPECT_EQ(settings.chapterCacheBytes, std::uintmax_t{1} << 40);

    // 64 MB becomes 64 × 2^20 = 67108864 bytes.
    values["cache/size_mb"] = "64";
    values["cache/enabled"] = "true";
    check = checkSiteFile(values);
    ASSERT_TRUE(check.valid) << check.key << " " << check.reason;
    EXPECT_TRUE(check.cacheEnabled);
    useSiteFile(settings, check);
    EXPECT_EQ(settings.chapterCacheBytes, std::uintmax_t{64} << 20);
}

TEST(SiteFile, EachFaultNamesItsKeyAndGivesNoTable) {
    struct Case {
        std::string key;
        const char* value;  // nullptr: the key is left out
        std::string reason;
    };
    // Each case breaks exactly one key of the good table, so the key and reason reported must come
    // from that change alone. A port must be a number from 1 to 65535, and an empty port after the
    // colon fails the same way.
    const Case cases[] = {
        {"sites/site1", nullptr, "is missing"},
        {"marks/site4_mobile_host", nullptr, "is missing"},
        {"sites/site4_domain", "", "is empty"},
        {"marks/meike_name", "", "is empty"},
        {"sites/site2", "ftp://two.example", "must start with http:// or https://"},
        {"sites/site2", "two.example", "must start with http:// or https://"},
        {"sites/site2", "file:///etc", "must start with http:// or https://"},
        {"sites/site3", "http://three.example/", "must not end in a slash"},
        {"sites/site3", "http://three.example/books/", "must not end in a slash"},
        {"sites/site3", "http://three.example/books",
         "must be the scheme, the host and an optional port, with nothing after them"},
        {"sites/site3", "http://three.example?x=1",
         "must be the scheme, the host and an optional port, with nothing after them"},
        {"sites/site5", "http://", "must name a host after http:// or https://"},
        {"sites/site5", "http://:80", "must name a host after http:// or https://"},
        {"sites/site5", "http://user@five.example",
         "has a host name with characters a host cannot have"},
        {"sites/site5", "http://fi ve.example", "must not contain spaces or control characters"},
        {"sites/site6", "http://six.example:0", "has a port that is not a number from 1 to 65535"},
        {"sites/site6", "http://six.example:65536",
         "has a port that is not a number from 1 to 65535"},
        {"sites/site6", "http://six.example:80a",
         "has a port that is not a number from 1 to 65535"},
        {"sites/site6", "http://six.example:", "has a port that is not a number from 1 to 65535"},
        {"sites/update", "https://update.example/pzwj/txtyz.php?", "must end in /pzwj/txtyz.php"},
        {"sites/update", "https://update.example/txtyz.php", "must end in /pzwj/txtyz.php"},
        {"sites/update", "https://update.example", "must end in /pzwj/txtyz.php"},
        {"sites/update", "javascript:/pzwj/txtyz.php", "must start with http:// or https://"},
        {"marks/site3_domain", "dddemo.c", "must be nine ASCII characters"},    // eight
        {"marks/site3_domain", "dddemo.com", "must be nine ASCII characters"},  // ten
        {"marks/site3_domain", "dddemo cn", "must be nine ASCII characters"},   // a blank
        {"marks/site3_domain", "顶点.cn", "must be nine ASCII characters"},     // nine bytes
        {"paths/books", "", "is empty"},
        {"paths/books", "books", "must be an absolute folder"},
        {"cache/size_mb", "", "must be a whole number of megabytes from 1 to 1048576"},
        {"cache/size_mb", "0", "must be a whole number of megabytes from 1 to 1048576"},
        {"cache/size_mb", "-5", "must be a whole number of megabytes from 1 to 1048576"},
        {"cache/size_mb", "12.5", "must be a whole number of megabytes from 1 to 1048576"},
        {"cache/size_mb", "1048577", "must be a whole number of megabytes from 1 to 1048576"},
        {"cache/size_mb", "99999999999999999999999",
         "must be a whole number of megabytes from 1 to 1048576"},
        {"cache/enabled", "", "must be true or false"},
        {"cache/enabled", "no", "must be true or false"},
        {"cache/enabled", "1", "must be true or false"},
    };
    // Each case starts from a fresh good table; a null value removes the key instead of setting
    // it.
    for (const Case& c : cases) {
        SiteFileValues values = goodValues();
        if (c.value == nullptr)
            values.erase(c.key);
        else
            values[c.key] = c.value;
        const SiteFileCheck check = checkSiteFile(values);
        EXPECT_FALSE(check.valid) << c.key << " = " << (c.value ? c.value : "(missing)");
        EXPECT_EQ(check.key, c.key) << (c.value ? c.value : "(missing)");
        EXPECT_EQ(check.reason, c.reason) << c.key << " = " << (c.value ? c.value : "(missing)");
        // A refused file yields an empty table: neither a sites value nor a marks value from the
        // good keys comes through.
        EXPECT_EQ(check.sites.baseUrl[1], "") << c.key;
        EXPECT_EQ(check.marks.xswHost, "") << c.key;
    }
}

TEST(SiteFile, TheFirstFaultInTheFilesOrderIsTheOneReported) {
    // Two faults at once: xsw_host under [marks] is missing, and site6 under [sites] ends in a
    // slash. Site6 is the one reported, so sites are checked before marks. With an empty table,
    // the first key checked, sites/site1, is the one named.
    SiteFileValues values = goodValues();
    values.erase("marks/xsw_host");
    values["sites/site6"] = "http://six.example/";
    const SiteFileCheck check = checkSiteFile(values);
    EXPECT_EQ(check.key, "sites/site6");
    EXPECT_EQ(siteFileKeyName(check.key), "[sites] site6");
    EXPECT_FALSE(checkSiteFile({}).valid);
    EXPECT_EQ(checkSiteFile({}).key, "sites/site1");
}

// The file's text as written, with what an INI reader made of each value.
std::string goodText() {
    // A section header is written only when the section changes, which relies on the table giving
    // each section's keys together.
    std::string text = "; a site file\n";
    std::string section;
    for (const auto& [key, value] : goodValues()) {
        const std::string group = key.substr(0, key.find('/'));
        if (group != section)
            text += "[" + group + "]\n";
        section = group;
        // Each key's part after "/" is written with " = " and its value, so the text holds each
        // value exactly as goodValues does.
        text += key.substr(key.find('/') + 1) + " = " + value + "\n";
    }
    return text;
}

TEST(SiteFileText, IsUsedOnlyWhenTheReaderReadsEveryValueAsWritten) {
    // The second argument is the table an INI reader gave for the text. Here it equals goodValues,
    // so every value is read as written and the file is accepted.
    const SiteFileCheck good = checkSiteFileText(goodText(), goodValues());
    ASSERT_TRUE(good.valid) << good.key << " " << good.reason;
    EXPECT_EQ(good.marks.meikeName, gbk("美克"));
    EXPECT_EQ(good.sites.baseUrl[4], "http://[::1]:8004");

    struct Case {
        const char* name;
        std::string written;                    // the line's value
        std::optional<std::string> readerGave;  // nullopt: the reader has no such key
        std::string reason;
    };
    const Case cases[] = {
        {"comment", "美;克", "美",
         "\"美;克\" would be read as \"美\": \";\" starts a comment in an INI file"},
        {"list", "美, 克", "美,克",
         "\"美, 克\" would be read as \"美,克\": \",\" makes a list in an INI file, and the "
         "blanks around it are lost"},
        {"quotes", "\"美克\"", "美克",
         "\"\"美克\"\" would be read as \"美克\": an INI file takes quotes off and reads what is "
         "between them its own way"},
        {"escape", "美\\t克", "美\t克",
         "\"美\\t克\" would be read as \"美\t克\": \"\\\" starts an escape in an INI file"},
        {"not read", "美克", std::nullopt,
         "on line 4 is not read by the INI reader: the INI reader does not read the line as "
         "written"},
    };
    for (const Case& c : cases) {
        SiteFileValues written = goodValues();
        written["marks/meike_name"] = c.written;
        std::string text;
        SiteFileValues reader = goodValues();
        if (c.readerGave)
            reader["marks/meike_name"] = *c.readerGave;
        else
            reader.erase("marks/meike_name");
        // Only the meike_name line of the text is swapped, so every other line still matches the
        // reader's table and any refusal must come from this key.
        const std::string line = "meike_name = 美克\n";
        text = goodText();
        text.replace(text.find(line), line.size(), "meike_name = " + c.written + "\n");
        const SiteFileCheck check = checkSiteFileText(text, reader);
        EXPECT_FALSE(check.valid) << c.name;
        EXPECT_EQ(check.key, "marks/meike_name") << c.name;
        EXPECT_EQ(check.reason, c.reason) << c.name;
    }

    // The scan's own faults come first; keys outside the layout are not held to the reader.
    EXPECT_EQ(checkSiteFileText(goodText() + "[sites]\n", goodValues()).key, "[sites]");
    // "a;b" would be read differently by an INI reader, yet under [other] it refuses nothing.
    EXPECT_TRUE(checkSiteFileText(goodText() + "[other]\nx = a;b\n", goodValues()).valid);
}

TEST(SiteFile, AValueWithACharacterGbkLacksIsRefused) {
    SiteFileValues values = goodValues();
    values["marks/meike_name"] = "美\xF0\x9F\x98\x80";  // an emoji: GBK would give "?"
    // Being valid UTF-8 is not enough: the value must also have a GBK form, and a character
    // without one refuses the file under that key.
    const SiteFileCheck check = checkSiteFile(values);
    EXPECT_FALSE(check.valid);
    EXPECT_EQ(check.key, "marks/meike_name");
    EXPECT_EQ(check.reason, "holds a character that has no GBK form, which the sites' pages use");
}

}  // namespace
}  // namespace pel
