// The site engine: loading every built-in definition, a 2,000-entry chapter index cut by
// XPath and by the built-in pattern, and a chapter's cleaning through the engine. All inputs
// are generated GBK text.
#include <benchmark/benchmark.h>

#include <string>

#include "download/chapter_cleaner.h"
#include "download/chapter_index.h"
#include "sites/site_catalogue.h"
#include "sites/site_engine.h"
#include "sites/site_loader.h"
#include "text/encoding.h"

namespace {

using pel::Text;

// Each line joins three of the four sentences, starting at n mod 4 and wrapping, so n = 5 gives
// sentences 1, 2 and 3; the table is built once, on the first call.
Text proseLine(int n) {
    static const Text words[] = {
        pel::gbk("他抬起头，望向远处的群山。"), pel::gbk("风从山谷里吹来，带着湿冷的气息，"),
        pel::gbk("“走吧。”她轻声说道，"), pel::gbk("夜色渐深，城中的灯火一盏盏熄灭。")};
    Text line;
    for (int i = 0; i < 3; ++i)
        line += words[(n + i) % 4];
    return line;
}

// Rebuilds the whole built-in catalogue on every iteration; anything but six loaded sites stops
// the run with an error.
void BM_LoadAllDefinitions(benchmark::State& state) {
    for (auto _ : state) {
        pel::SiteCatalogue catalogue = pel::builtInCatalogue();
        if (catalogue.sites.size() != 6) {
            state.SkipWithError("the built-in sites did not load");
            break;
        }
        // Keeps the catalogue's contents live, so the build cannot be dropped as unused.
        benchmark::DoNotOptimize(catalogue.sites.data());
    }
}
BENCHMARK(BM_LoadAllDefinitions)->Unit(benchmark::kMillisecond);

// Both generated index pages hold this many links, and runIndex expects exactly this many chapters
// back.
constexpr int kChapters = 2000;

// The index as site 2 serves it: one <dd> link per chapter.
Text patternIndexPage() {
    Text page = "<html><body><div id=\"list\"><dl>\r\n";
    for (int i = 1; i <= kChapters; ++i) {
        // Chapter ids run from 9000001 to 9002000 under a root-relative path; each title is "第i章 "
        // followed by the first 20 bytes of that chapter's prose line.
        page += "<dd><a href=\"/book/31415/" + std::to_string(9000000 + i) + ".html\">" +
                pel::gbk("第") + std::to_string(i) + pel::gbk("章 ") + proseLine(i).substr(0, 20) +
                "</a></dd>\r\n";
    }
    return page + "</dl></div></body></html>\r\n";
}

// The same chapters in a div-and-class layout, read by XPath.
Text xpathIndexPage() {
    Text page =
        "<html><head><meta charset=\"gbk\"></head><body><div class=\"box\"><ul "
        "class=\"chapters\">\r\n";
    for (int i = 1; i <= kChapters; ++i) {
        // The links here are bare file names, so they only become full URLs through resolve = true
        // against the book URL that runIndex passes.
        page += "<li class=\"c\"><a href=\"" + std::to_string(9000000 + i) + ".html\">" +
                pel::gbk("第") + std::to_string(i) + pel::gbk("章 ") + proseLine(i).substr(0, 20) +
                "</a></li>\r\n";
    }
    return page + "</ul></div></body></html>\r\n";
}

const pel::SiteDefinition& xpathSite() {
    // Parsed once, on the first call, and kept for the rest of the process.
    static const pel::SiteDefinition site = [] {
        const char* file = R"(id = "xpath"
base_url = "http://127.0.0.1:1"
[search]
url = "${base}/s?q=${keyword}"
hit = [ { xpath = "//a/@href" } ]
caption = "${name}"
[fields]
name = [ { xpath = "//h1" } ]
book_url = { from = "hit" }
[index]
items = "//ul[@class='chapters']/li/a"
chapter_url = [ { resolve = true } ]
[content]
cut = [ { xpath = "//div[@id='c']", html = true } ]
)";
        return *pel::loadSiteDefinition(file, "bench.toml").definition;
    }();
    return site;
}

// The page is built by the caller before this runs, so only the cutting is timed; a chapter count
// other than kChapters stops the run.
void runIndex(benchmark::State& state, const pel::SiteDefinition& site, const Text& page) {
    const pel::SiteTable sites;
    for (auto _ : state) {
        const std::vector<pel::Chapter> chapters =
            pel::chaptersFromIndex(site, page, "http://127.0.0.1:1/book/", sites);
        if (chapters.size() != kChapters) {
            state.SkipWithError("wrong chapter count");
            break;
        }
        benchmark::DoNotOptimize(chapters.data());
    }
    // The throughput is reported in page bytes: iterations times the size of the one page.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.size()));
}

void BM_IndexByXPath(benchmark::State& state) {
    runIndex(state, xpathSite(), xpathIndexPage());
}
BENCHMARK(BM_IndexByXPath)->Unit(benchmark::kMillisecond);

void BM_IndexByBuiltInPattern(benchmark::State& state) {
    // Site 2's built-in pattern reads the <dd> links that patternIndexPage writes.
    runIndex(state, *pel::builtInSite(2), patternIndexPage());
}
BENCHMARK(BM_IndexByBuiltInPattern)->Unit(benchmark::kMillisecond);

// About 20 KB of chapter body with the tags, entities and credits the cleaning takes out.
void BM_CleaningThroughTheEngine(benchmark::State& state) {
    // These hosts and this name match the credits inserted below, so the cleaning has watermarks
    // to strip.
    pel::Watermarks marks;
    marks.xswHost = "www.xsw.test";
    marks.meikeName = "meike";
    marks.meikeHost = "www.mkwx.test";
    Text chapter;
    // Lines are added until the body reaches 20 × 1024 bytes; one line in seven (i = 3, 10, …)
    // gets the xsw credit, and one in eleven (i = 5, 16, …) gets a quoted line with the meike
    // credit.
    for (int i = 0; chapter.size() < 20 * 1024; ++i) {
        chapter += "<p>&nbsp;&nbsp;&nbsp;&nbsp;" + proseLine(i);
        if (i % 7 == 3)
            chapter += pel::gbk("(小说屋 www.xsw.test)");
        if (i % 11 == 5)
            chapter += "&quot;" + proseLine(i + 1) + "&quot;" +
                       pel::gbk("(meike 美克文学网 www.mkwx.test)");
        chapter += "</p><br />\r\n";
    }
    chapter += "<script>readx();</script>" + pel::gbk("(本章完)") + "</div>";
    const pel::SiteDefinition& site = *pel::builtInSite(2);
    const pel::SiteTable sites;
    // The chapter is built once, so each iteration cleans the same input and only the cleaning is
    // timed.
    for (auto _ : state) {
        Text text = pel::cleanChapterText(chapter, site, sites, marks);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(chapter.size()));
}
BENCHMARK(BM_CleaningThroughTheEngine);

}  // namespace

BENCHMARK_MAIN();
