// The result page's bytes, the thumbnail section, the thumbnail click and the clean-up.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/fixed_texts.h"
#include "core/no_cover_image.h"
#include "search/loopback_site.h"
#include "search/result_page.h"
#include "sites/site_catalogue.h"
#include "sites/site_loader.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

using testing::AppFixture;
using testing::LoopbackSite;

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<PropertyWrite> writesTo(const RecordingWindow& window, Control control,
                                    Property property) {
    std::vector<PropertyWrite> out;
    for (const PropertyWrite& w : window.writes()) {
        if (w.control == control && w.property == property) {
            out.push_back(w);
        }
    }
    return out;
}

// An empty page is 271 header bytes and 16 footer bytes ("</body>\r\n</html>" is 7 + 2 + 7), 287
// in all. Result lines are inserted at offset 271, between the two. The page is GBK text, so the
// Chinese marker comment is encoded with gbk() before it is searched for.
TEST(ResultPageBytes, HeaderLineAndFooterAreExact) {
    const Text page = resultPage("");
    EXPECT_EQ(page.size(), 271u + 16u);
    EXPECT_EQ(page.substr(0, 8), "<html>\r\n");
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\r\n</html>");
    EXPECT_NE(page.find(gbk("<!--禁止右键-->\r\n")), Text::npos);
    EXPECT_TRUE(page.substr(0, 271).ends_with("</script>\r\n<body bgcolor=\"rgb(2,22,30)\">\r\n"));

    const Text caption = gbk("笔趣：《星河》作者：林一");
    const Text line = resultLine("http://h/c.jpg", caption, "2");
    EXPECT_EQ(line, "<img src=\"http://h/c.jpg\" width=\"62\" height=\"82\" alt=\"" + caption +
                        "\" onclick=\"location.href='2';\">\r\n");
    EXPECT_EQ(line.size(), 72u + 14u + caption.size() + 1u);
    // A page with one line is exactly the empty page with that line spliced in at the header's
    // end.
    EXPECT_EQ(resultPage(line), resultPage("").insert(271, line));
}

// The address and the caption are both escaped as attribute values: quote, angle brackets and
// ampersand become entities. An existing entity is escaped again ("&amp;" gives "&amp;amp;"), so
// input is never taken as already escaped. GBK text and the empty string pass through unchanged.
TEST(ResultPageBytes, ForeignTextsCannotBreakOutOfTheirAttributes) {
    struct Case {
        Text raw;
        Text escaped;
    };
    const Case cases[] = {
        {"x.jpg\" onerror=\"alert(1)", "x.jpg&quot; onerror=&quot;alert(1)"},
        {"<script>a&b</script>", "&lt;script&gt;a&amp;b&lt;/script&gt;"},
        {"&amp;", "&amp;amp;"},
        {gbk("顶点：《书》作者：甲"), gbk("顶点：《书》作者：甲")},
        {"", ""},
    };
    // The same raw text serves as address and caption, so one expected string checks both
    // attributes. The target "3" is fixed and needs no escaping here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(resultLine(c.raw, c.raw, "3"),
                  "<img src=\"" + c.escaped + "\" width=\"62\" height=\"82\" alt=\"" + c.escaped +
                      "\" onclick=\"location.href='3';\">\r\n");
    }
}

// addResultThumbnail rewrites the whole page file on each hit and points the HTML view at it
// again. The file holds the complete page after every call, not only after the last one.
TEST(AddResultThumbnail, EveryHitRewritesAndReloadsThePageWithAllLinesInOrder) {
    AppFixture f;
    AppState& app = f.app();
    f.window().setVisible(Control::DisclaimerLabel, true);
    const Text lines[] = {resultLine("zwfm.jpg", gbk("知轩：《甲》 作者：乙"), "1"),
                          resultLine("http://h/3.jpg", gbk("顶点：《丙》作者：丁"), "3"),
                          resultLine("", gbk("全书：《》作者："), "6")};
    addResultThumbnail(app, "zwfm.jpg", gbk("知轩：《甲》 作者：乙"), "1");
    // After one hit the file is already a full page with its footer, not a partial write.
    EXPECT_EQ(readFile(resultPagePath(app)), resultPage(lines[0]));
    addResultThumbnail(app, "http://h/3.jpg", gbk("顶点：《丙》作者：丁"), "3");
    addResultThumbnail(app, "", gbk("全书：《》作者："), "6");

    EXPECT_EQ(readFile(resultPagePath(app)), resultPage(lines[0] + lines[1] + lines[2]));
    // The built-in no-cover picture is written beside the page. A thumbnail whose address is
    // "zwfm.jpg" resolves to it relative to the page.
    EXPECT_EQ(readFile(noCoverPicturePath(app)), noCoverImage());
    EXPECT_EQ(resultPagePath(app), f.dir() / "lstplb.html");
    EXPECT_EQ(noCoverPicturePath(app), f.dir() / "zwfm.jpg");
    // One Address write per hit: three hits, three loads, each naming the page file.
    const auto loads = writesTo(f.window(), Control::HtmlView, Property::Address);
    ASSERT_EQ(loads.size(), 3u);
    for (const PropertyWrite& load : loads) {
        EXPECT_EQ(load.text, resultPagePath(app).string());
    }
    // A successful write hides the disclaimer and leaves the banner empty.
    EXPECT_FALSE(f.window().isVisible(Control::DisclaimerLabel));
    EXPECT_TRUE(app.bannerText.get().empty());

    // Navigation completing deletes both the page and the picture. A second call finds neither
    // file and must not fail.
    onNavigateComplete(app);
    EXPECT_FALSE(std::filesystem::exists(resultPagePath(app)));
    EXPECT_FALSE(std::filesystem::exists(noCoverPicturePath(app)));
    onNavigateComplete(app);  // nothing left to delete: still quiet
}

TEST(AddResultThumbnail, AnUnwritableDirectoryShowsTheBannerAndLoadsNothing) {
    // Tests run as root, where permissions do not stop a write: a directory under a regular
    // file cannot be written by anyone.
    AppFixture f([](AppSettings& settings) {
        const auto blocker = settings.pageDirectory / "plain-file";
        std::ofstream(blocker) << "x";
        // The page directory sits under a regular file, so creating or writing it fails even for
        // root.
        settings.pageDirectory = blocker / "dir";
    });
    AppState& app = f.app();
    f.window().setVisible(Control::DisclaimerLabel, true);
    addResultThumbnail(app, "zwfm.jpg", gbk("笔趣：《甲》作者：乙"), "2");

    // A failed write puts the failure text in the banner instead of loading the page.
    EXPECT_EQ(app.bannerText.get(), gbk("插入失败 请尝试管理员运行"));
    // No Address write at all, so the view never loads a stale or missing page, and the disclaimer
    // stays as it was.
    EXPECT_TRUE(writesTo(f.window(), Control::HtmlView, Property::Address).empty());
    EXPECT_TRUE(f.window().isVisible(Control::DisclaimerLabel));
}

TEST(OnBeforeNavigate, ThePageItselfIsAllowedAndChangesNothing) {
    AppFixture f;
    AppState& app = f.app();
    app.search.selectedSite = 4;
    // Navigating to the result page itself is allowed and is not taken as a click: the selection
    // and the window are untouched.
    EXPECT_EQ(onBeforeNavigate(app, resultPagePath(app)), Navigation::Allow);
    EXPECT_EQ(app.search.selectedSite.load(), 4);
    EXPECT_TRUE(f.window().writes().empty());
}

// Every target that is not a site number within the catalogue is refused and clears the selection
// to 0. That covers 0, numbers past the six sites, a non-number, the page path with a trailing
// slash and an empty path. No box is written.
TEST(OnBeforeNavigate, ATargetThatNamesNoSiteClearsTheSelectionAndTouchesNoBox) {
    AppFixture f;
    AppState& app = f.app();
    const std::filesystem::path pagePath = resultPagePath(app);
    for (const std::filesystem::path& target :
         {f.dir() / "0", f.dir() / "7", f.dir() / "8", f.dir() / "9", f.dir() / "x",
          std::filesystem::path(pagePath.string() + "/"), std::filesystem::path()}) {
        SCOPED_TRACE(target);
        // The selection is reset before each target, so each one is seen clearing it.
        app.search.selectedSite = 2;
        EXPECT_EQ(onBeforeNavigate(app, target), Navigation::Refuse);
        EXPECT_EQ(app.search.selectedSite.load(), 0);
    }
    EXPECT_TRUE(f.window().writes().empty());
}

// Twelve sites: the six built-in ones and six more with their rules under other ids.
std::shared_ptr<const SiteCatalogue> twelveSites() {
    SiteCatalogue catalogue = builtInCatalogue();
    for (int copy = 1; copy <= 6; ++copy) {
        // Each copy starts from the text of built-in site file 1. Its id line is found by its
        // exact text; 11 is the length of `id = "biqu"`. It is replaced by more1 to more6, so the
        // ids don't clash, giving six built-in plus six copies, twelve sites.
        std::string text(builtInSiteFiles().at(1).text);
        text.replace(text.find("id = \"biqu\""), 11, "id = \"more" + std::to_string(copy) + "\"");
        SiteLoad load = loadSiteDefinition(text, "more.toml");
        EXPECT_TRUE(load.definition) << load.error;
        putSite(catalogue, std::move(*load.definition));
    }
    return std::make_shared<const SiteCatalogue>(std::move(catalogue));
}

TEST(OnBeforeNavigate, AClickSelectsASitePastTheNinthAndNothingPastTheLast) {
    AppFixture f([](AppSettings& s) { s.siteCatalogue = twelveSites(); });
    AppState& app = f.app();
    // Slot fields in order: book address, author, name, latest chapter, cover address,
    // introduction.
    app.search.resultSlots[12].set(
        {"http://b/12/", gbk("十二"), gbk("远山"), "", noCoverFileName(), ""});
    EXPECT_EQ(onBeforeNavigate(app, f.dir() / "12"), Navigation::Refuse);
    EXPECT_EQ(app.search.selectedSite.load(), 12);
    EXPECT_EQ(f.window().text(Control::NameBox), gbk("远山"));
    // Past the last site (13), with a leading zero ("012"), with trailing text ("2x") or negative:
    // each is refused and clears the selection.
    for (const char* target : {"13", "012", "2x", "-1"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(onBeforeNavigate(app, f.dir() / target), Navigation::Refuse);
        EXPECT_EQ(app.search.selectedSite.load(), 0);
    }
}

// The picture of the cover box's last write, or "(none)" when there was none.
Bytes lastPicture(const RecordingWindow& window) {
    const auto pictures = writesTo(window, Control::CoverBox, Property::Picture);
    // "(none)" tells a box that was never written apart from one written with an empty picture,
    // which is how a cleared box shows.
    return pictures.empty() ? Bytes("(none)") : pictures.back().bytes;
}

// The length 10 is given explicitly, because the bytes hold a zero byte that a char-pointer
// constructor would stop at.
const Bytes kPicture = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);

TEST(OnBeforeNavigate, AClickSelectsTheSiteFillsTheBoxesAndStaysOnThePage) {
    LoopbackSite web;
    web.serve("/cover/3.jpg", kPicture);
    AppFixture f;
    AppState& app = f.app();
    app.search.resultSlots[3].set({"http://b/3/", gbk("林三"), gbk("星河"), gbk("第九章"),
                                   web.base() + "/cover/3.jpg", noIntroText()});
    app.search.resultSlots[4].set({"http://b/4/", gbk("林四"), gbk("月海"), gbk("第十章"),
                                   noCoverFileName(), gbk("一段简介")});
    app.search.resultSlots[5].set({"http://b/5/", "", "", "", "file:///etc/hostname", ""});
    app.search.resultSlots[6].set({"http://b/6/", "", "", "", web.host() + "/cover/3.jpg", ""});
    // Slot 2's cover is on an address that refuses connections, so its fetch gets no answer.
    app.search.resultSlots[2].set({"http://b/2/", "", "", "", testing::deadBase() + "/c.jpg", ""});

    EXPECT_EQ(onBeforeNavigate(app, f.dir() / "3"), Navigation::Refuse);
    EXPECT_EQ(app.search.selectedSite.load(), 3);
    EXPECT_EQ(f.window().text(Control::NameBox), gbk("星河"));
    EXPECT_EQ(f.window().text(Control::AuthorBox), gbk("林三"));
    EXPECT_EQ(f.window().text(Control::LatestBox), gbk("第九章"));
    EXPECT_EQ(f.window().text(Control::IntroBox), noIntroText());
    // The no-intro text is shown centred, and a real introduction is left-aligned.
    EXPECT_EQ(f.window().alignment(Control::IntroBox), Alignment::Center);
    // The cover is fetched in the background, so its arrival is waited for.
    ASSERT_TRUE(testing::waitUntil([&] { return lastPicture(f.window()) == kPicture; }));

    EXPECT_EQ(onBeforeNavigate(app, f.dir() / "4"), Navigation::Refuse);
    EXPECT_EQ(app.search.selectedSite.load(), 4);
    EXPECT_EQ(f.window().text(Control::IntroBox), gbk("一段简介"));
    EXPECT_EQ(f.window().alignment(Control::IntroBox), Alignment::Left);
    // The no-cover file name gives the built-in no-cover image at once, with no fetch and no wait.
    EXPECT_EQ(lastPicture(f.window()), noCoverImage());

    // A cover address without a scheme is fetched as plain http.
    EXPECT_EQ(onBeforeNavigate(app, f.dir() / "6"), Navigation::Refuse);
    ASSERT_TRUE(testing::waitUntil([&] { return lastPicture(f.window()) == kPicture; }));

    // A cover of another scheme is not fetched, and one that cannot be fetched gives nothing:
    // both leave the box cleared.
    for (const char* target : {"5", "2"}) {
        SCOPED_TRACE(target);
        // Clearing the log leaves only this click's writes to count.
        f.window().clear();
        EXPECT_EQ(onBeforeNavigate(app, f.dir() / target), Navigation::Refuse);
        // Waiting for idle lets any background fetch end, so a late picture write would be counted
        // too.
        ASSERT_TRUE(f.waitIdle());
        const auto pictures = writesTo(f.window(), Control::CoverBox, Property::Picture);
        // Exactly one picture write, and it is empty: the box is cleared and nothing follows. The
        // name box is empty because slots 5 and 2 have no name.
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_TRUE(pictures[0].bytes.empty());
        EXPECT_EQ(f.window().text(Control::NameBox), "");
    }
}

// The cover is fetched off the window thread: the click has returned, with the boxes filled
// and the picture box cleared, while the cover server still holds the request; the picture
// follows once the server answers.
TEST(OnBeforeNavigate, TheClickReturnsWhileItsCoverIsStillOnItsWay) {
    LoopbackSite web;
    web.serve("/cover/slow.jpg", kPicture);
    // hold() keeps the request unanswered until release(), so the test can observe the state
    // between click and picture.
    web.hold("/cover/slow.jpg");
    AppFixture f;
    AppState& app = f.app();
    app.search.resultSlots[3].set({"http://b/3/", gbk("林三"), gbk("星河"), gbk("第九章"),
                                   web.base() + "/cover/slow.jpg", gbk("一段简介")});

    EXPECT_EQ(onBeforeNavigate(app, f.dir() / "3"), Navigation::Refuse);
    EXPECT_EQ(f.window().text(Control::NameBox), gbk("星河"));
    EXPECT_EQ(f.window().text(Control::IntroBox), gbk("一段简介"));
    // The fetch has reached the server and is pending there.
    ASSERT_TRUE(testing::waitUntil([&] { return web.waiting("/cover/slow.jpg") == 1; }));
    // An empty write, not "(none)": the click cleared the box before the cover came.
    EXPECT_EQ(lastPicture(f.window()), Bytes());

    web.release("/cover/slow.jpg");
    ASSERT_TRUE(testing::waitUntil([&] { return lastPicture(f.window()) == kPicture; }));
}

// Two clicks whose covers arrive in the other order: the second click's picture stays.
TEST(OnBeforeNavigate, ALaterClickWinsOverAnEarlierCoverStillOnItsWay) {
    // Both payloads share the same prefix but differ, so a write can be traced to the fetch that
    // made it.
    const Bytes first = kPicture + "first";
    const Bytes second = kPicture + "second";
    LoopbackSite web;
    web.serve("/cover/first.jpg", first);
    web.serve("/cover/second.jpg", second);
    web.hold("/cover/first.jpg");
    AppFixture f;
    AppState& app = f.app();
    app.search.resultSlots[3].set({"", "", "", "", web.base() + "/cover/first.jpg", ""});
    app.search.resultSlots[4].set({"", "", "", "", web.base() + "/cover/second.jpg", ""});

    onBeforeNavigate(app, f.dir() / "3");
    ASSERT_TRUE(testing::waitUntil([&] { return web.waiting("/cover/first.jpg") == 1; }));
    // The second click comes while the first cover is still held, and its unheld cover arrives
    // first.
    onBeforeNavigate(app, f.dir() / "4");
    ASSERT_TRUE(testing::waitUntil([&] { return lastPicture(f.window()) == second; }));

    web.release("/cover/first.jpg");
    ASSERT_TRUE(f.waitIdle());  // the first fetch has its answer and has ended
    EXPECT_EQ(lastPicture(f.window()), second);
    // The first cover's late answer is dropped, not written and then overwritten: no write ever
    // carries its bytes.
    for (const PropertyWrite& w : writesTo(f.window(), Control::CoverBox, Property::Picture)) {
        EXPECT_NE(w.bytes, first);
    }
}

}  // namespace
}  // namespace pel
