// The book writers on the 2,000-chapter demo book: the EPUB's save time against the GBK
// text's in the same run, and the peak RSS of a whole download saved as EPUB.
//
// The download runs first, against the demo sites served from a child process, so that the
// peak RSS this process reports is the download's own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "book/book_writer.h"
#include "child_site.h"
#include "core/app_state.h"
#include "demo/demo_catalogue.h"
#include "demo/demo_page_parts.h"
#include "demo/demo_sites.h"
#include "download/download_start.h"
#include "net/net_runtime.h"
#include "support/recording_shell.h"
#include "support/recording_window.h"
#include "text/charset_runtime.h"
#include "text/encoding.h"

namespace {

constexpr int kSite = 5;  // one of the sites with the long book, without a domain marker

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double fileMiB(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0.0 : size / (1024.0 * 1024.0);
}

std::filesystem::path benchDirectory(const char* what) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("pelnoria-bench-" + std::string(what) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_EpubDownloadPeakRss(benchmark::State& state) {
    // The demo sites in a child: they serve until the child is ended.
    pel::bench::ChildSite child([](const std::function<void(int)>& announce) {
        pel::demo::DemoSites sites;
        if (!sites.start())
            _exit(1);
        announce(sites.port(kSite));
        for (;;)
            pause();
    });
    if (!child.ok()) {
        state.SkipWithError("the demo sites did not start");
        return;
    }
    const pel::demo::DemoBook& book = pel::demo::bookByRole("long");
    const std::filesystem::path dir = benchDirectory("epub-download");
    pel::AppSettings settings = pel::buildSettings();
    settings.programDirectory = dir;
    settings.pageDirectory = dir;
    settings.bookDirectory = dir;
    settings.sites.baseUrl[kSite] = child.baseUrl();
    settings.bannerSteps = 1;
    settings.bannerStepMs = 1;
    settings.bookFormat = pel::BookFormat::Epub;
    pel::RecordingWindow window;
    pel::RecordingShell shell;
    pel::ResultSlot slot;
    slot.bookUrl = child.baseUrl() + pel::demo::indexPagePath(kSite, book);
    slot.coverUrl = child.baseUrl() + pel::demo::coverPath(book);
    slot.name = pel::gbk("长夜");
    slot.author = pel::gbk("无名氏");
    slot.introduction = book.introduction;

    double wall = 0;
    for (auto _ : state) {
        window.clear();
        pel::AppState app(window, shell, settings);
        app.search.resultSlots[kSite].set(slot);
        app.search.selectedSite.store(kSite);
        const auto start = std::chrono::steady_clock::now();
        pel::startDownload(app);
        if (!app.threads.waitForThreads(std::chrono::minutes(2))) {
            state.SkipWithError("the download did not finish");
            break;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (app.bannerText.get() != pel::gbk("保存成功")) {
            state.SkipWithError("chapters came back empty");
            break;
        }
    }
    const double epubMiB = fileMiB(dir / pel::gbkToUtf8(pel::gbk("长夜-无名氏.epub")));
    if (epubMiB == 0)
        state.SkipWithError("no EPUB was saved");
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["epub_MiB"] = epubMiB;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["rss_limit_MiB"] = 2 * epubMiB + 60;  // goal: peak_rss_MiB at most this
    std::filesystem::remove_all(dir);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct SaveTime {
    double wall = -1;
    double cpu = 0;
};

// Writes the long book in the format: the wall and CPU seconds it took (the writers use no
// thread of their own).
SaveTime saveSeconds(pel::BookFormat format, const std::filesystem::path& target) {
    const pel::demo::DemoBook& book = pel::demo::bookByRole("long");
    pel::BookDetails details;
    details.title = book.name;
    details.author = book.author;
    details.introduction = book.introduction;
    details.site = "5";
    details.bookUrl = "http://127.0.0.1/long/";
    details.cover = pel::demo::coverPicture(5);
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<pel::BookWriter> writer = pel::makeBookWriter(format, target);
    writer->begin(details);
    for (const pel::demo::DemoChapter& chapter : book.chapters)
        writer->addChapter(chapter.title, chapter.body);
    const bool saved = writer->finish().ok;
    SaveTime time;
    time.cpu = threadCpuSeconds() - cpuStart;
    time.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!saved)
        time.wall = -1;
    return time;
}

// Both formats in every iteration, one after the other, so that both see the same machine.
void BM_EpubSaveAgainstGbk(benchmark::State& state) {
    const std::filesystem::path dir = benchDirectory("book-save");
    pel::demo::bookByRole("long");  // the catalogue is built before the clock runs
    SaveTime gbk{0, 0};
    SaveTime epub{0, 0};
    for (auto _ : state) {
        // Each a first save: a text book that is already there unchanged is not written again.
        std::filesystem::remove(dir / "book.txt");
        std::filesystem::remove(dir / "book.epub");
        const SaveTime g = saveSeconds(pel::BookFormat::GbkText, dir / "book.txt");
        const SaveTime e = saveSeconds(pel::BookFormat::Epub, dir / "book.epub");
        if (g.wall < 0 || e.wall < 0) {
            state.SkipWithError("a save failed");
            break;
        }
        gbk.wall += g.wall;
        gbk.cpu += g.cpu;
        epub.wall += e.wall;
        epub.cpu += e.cpu;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["gbk_ms"] = gbk.wall / n * 1000;
    state.counters["epub_ms"] = epub.wall / n * 1000;
    state.counters["epub_vs_gbk"] = gbk.wall > 0 ? epub.wall / gbk.wall : 0;  // goal: <= 1.5
    state.counters["gbk_cpu_ms"] = gbk.cpu / n * 1000;
    state.counters["epub_cpu_ms"] = epub.cpu / n * 1000;
    state.counters["txt_MiB"] = fileMiB(dir / "book.txt");
    state.counters["epub_MiB"] = fileMiB(dir / "book.epub");
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_EpubDownloadPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpubSaveAgainstGbk)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    pel::NetRuntime net;
    pel::CharsetRuntime charsets;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
