// AppState: the one set of process-wide state through which the window, the search workers,
// the download threads, the banner and the update check talk to one another.
//
// It is created once at start-up and outlives every thread started through startThread():
// the exit never destroys it while such a thread may still run (see ThreadRegistry).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/book_format.h"
#include "core/file_write.h"
#include "core/guarded.h"
#include "core/shell.h"
#include "core/window.h"
#include "net/cookie_jar.h"
#include "net/handle_pool.h"
#include "net/net_limits.h"
#include "text/text.h"

namespace pel {

using SiteId = int;  // 1..the enabled sites; 0 = none
// The entries of the site table (pelnoria.ini and the build), which the six built-in sites
// take their addresses from.
inline constexpr int kSiteCount = 6;
// The most sites one search runs: each has a result slot.
inline constexpr int kMaxSites = 64;

struct ResultSlot {
    Text bookUrl;
    Text author;
    Text name;
    Text latestChapter;
    Text coverUrl;
    Text introduction;
};

struct UpdateInfo {
    Text pageText;
    Text latestVersion;
    Text updateAddress;
    Text updateHistory;
};

// Addresses of the six sites (index 1..6) and of the update-information page.
struct SiteTable {
    std::array<Text, 7> baseUrl;       // scheme, host, optional port; no trailing slash
    std::array<Text, 7> domainMarker;  // sites 2..4: part of the host in every absolute cover
    Text updateUrl;                    // whole address, ending in /pzwj/txtyz.php
};

// The credit lines the cleaner removes; their host names are values of the build.
struct Watermarks {
    Text xswHost;    // credit "(小说屋 host)"
    Text meikeName;  // credit "(name 美克文学网 host)"
    Text meikeHost;
    Text site3Domain;      // nine ASCII characters; the cleaner makes the full-width forms
    Text site4Host;        // lower case
    Text site4MobileHost;  // lower case; the cleaner derives the capitalised form
};

struct SiteCatalogue;

// Makes a detached thread that runs body; false, and body never runs, when none could be made.
using ThreadStarter = std::function<bool(std::function<void()>)>;

struct AppSettings {
    std::filesystem::path programDirectory;
    // Where the result page with its picture and the books are written: the program
    // directory unless it cannot be written (see chooseFolders).
    std::filesystem::path pageDirectory;
    std::filesystem::path bookDirectory;
    // Where a book goes when bookDirectory cannot be written at the save: a folder of this
    // user alone, made then; empty: none.
    std::filesystem::path spareBookDirectory;
    SiteTable sites;
    Watermarks marks;
    // The site definitions in use; empty: the built-in ones. Shared, not unique: this layer
    // cannot see the type to delete it.
    std::shared_ptr<const SiteCatalogue> siteCatalogue;
    int bannerStepMs = 33;
    int bannerSteps = 273;
    std::vector<int> chapterRetryPausesMs = {500, 2000};
    int maxChapterWorkers = 100;
    // A chapter page longer than this counts as a failed fetch: a real one is tens of KiB,
    // and a hundred workers each holding a page must stay within memory.
    std::size_t maxChapterPageBytes = std::size_t{4} << 20;
    NetLimits net;
    // fetchPage handles kept with their connections for the next request; 0: one for each
    // chapter worker and each search worker.
    int idleHandles = 0;
    int winHttpTimeoutSeconds = 0;  // 0: the client's own default of 30 s per phase
    // How threads are made; empty means startDetachedThread. Tests put in one that refuses.
    ThreadStarter threadStarter;
    // The calls the saved book is written through; empty ones are the system's.
    FileCalls fileCalls;
    // The folder chapter records are kept in between downloads; empty: no cache at all.
    std::filesystem::path chapterCacheDirectory;
    std::uintmax_t chapterCacheBytes = std::uintmax_t{512} << 20;
    // False: a download fetches every chapter, but still stores what it got (--no-cache).
    bool readChapterCache = true;
    // The format books are saved in until the window's choice changes it.
    BookFormat bookFormat = kDefaultBookFormat;
};

// The build's site table and watermarks (the demo build leaves the addresses empty: main()
// and the tests fill them from the demo server's ports).
AppSettings buildSettings();

class AppState;
class ChapterCache;
using ThreadEntry = void (*)(AppState&, int);

// What a search run and its six workers share, and what a thumbnail click selects.
struct SearchState {
    // Result slots, index 1..kMaxSites (0 unused), one per enabled site in the definitions'
    // order. A worker writes its own slot field by field, each
    // field whole under the slot's lock; readers take a copy of the whole slot.
    std::array<Guarded<ResultSlot>, kMaxSites + 1> resultSlots;
    bool hasSlot(int site) const {
        return site >= 1 && static_cast<std::size_t>(site) < resultSlots.size();
    }

    // The thumbnail lines of the current search; guarded by thumbnailMutex, which also makes
    // the whole of addResultThumbnail one critical section.
    std::mutex thumbnailMutex;
    Text resultListHtml;

    std::mutex searchProgressMutex;  // one advanceSearchProgress at a time
    std::atomic<int> searchProgress{0};

    std::atomic<int> selectedSite{0};

    // The cover of the latest thumbnail click, fetched off the window thread. Every click
    // takes the next generation; a fetch shows its picture, under this lock, only while its
    // generation is still the newest, so a later click wins over an earlier fetch.
    struct CoverRequest {
        int generation = 0;
        Text url;
    };
    Guarded<CoverRequest> clickedCover;
};

// What the window needs to know of downloads; everything of one download is its own job,
// handed to the threads of that download (src/download/download_job.h).
struct DownloadState {
    // From the press that starts a download until that download has ended; a press meanwhile
    // is ignored.
    std::atomic<bool> downloadInProgress{false};
    // The format the window shows; the next download takes it (settings.bookFormat at start).
    std::atomic<BookFormat> chosenFormat{kDefaultBookFormat};
    // Made by the first download when the settings name a cache folder, then kept for the
    // program's life and handed to each job. Shared, not unique: this layer cannot see the
    // type to delete it.
    std::shared_ptr<ChapterCache> chapterCache;
};

// Every detached thread of the program, counted so that the exit can wait for them.
class ThreadRegistry {
  public:
    explicit ThreadRegistry(ThreadStarter starter = {});

    // Runs body on a new detached thread, counted until it returns. False, and body never
    // runs, when shutting down or when no thread could be made.
    bool start(std::function<void()> body);
    // Sets shuttingDown, wakes every pauseUnlessShuttingDown and runs the stop callbacks
    // registered on stopToken(), on the calling thread.
    void beginShutdown();
    // Stopped by beginShutdown: what must be undone at once when the program closes (a book
    // half written) registers a std::stop_callback on it, since a thread still in a request
    // may outlive the process.
    std::stop_token stopToken() const { return stopSource_.get_token(); }
    // Sleeps for `pause`, or less when the program starts closing meanwhile; false when it is
    // closing.
    bool pauseUnlessShuttingDown(std::chrono::milliseconds pause);
    // True when every thread started here has returned within the timeout.
    bool waitForThreads(std::chrono::milliseconds timeout);
    void waitForAllThreads();
    int liveThreads() const;

    // Set once the window is gone. The state is destroyed only after every thread started
    // here has returned (finishRun ends the process without destroying it when they do not
    // return in time); long loops (the banner, the chapter workers) check the flag to stop
    // early, and start() starts nothing more. Set through beginShutdown(), so that pauses end.
    std::atomic<bool> shuttingDown{false};

  private:
    void finished();
    const ThreadStarter starter_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable shutdownBegun_;
    int live_ = 0;
    std::stop_source stopSource_;
};

class AppState {
  public:
    AppState(Window& window, Shell& shell, AppSettings settings);
    // Sets shuttingDown and waits for every thread started here: destroying the state under a
    // running thread would pull it from under that thread.
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Window& window;
    Shell& shell;
    const AppSettings settings;
    CookieJar cookieJar;    // the automatic cookie store of fetchPage
    HandlePool handlePool;  // fetchPage's idle handles and their live connections

    Guarded<Text> bannerText;
    Guarded<UpdateInfo> updateInfo;
    SearchState search;
    DownloadState download;
    ThreadRegistry threads;

    // Starts entry(*this, param) on a new detached thread at once. An exception leaving the
    // entry is swallowed on that thread. False, and the entry never runs, when no thread could
    // be made or the program is closing: the caller then ends what the thread would have
    // ended.
    bool startThread(ThreadEntry entry, int param);

    // fetchPage with the URL and method alone, through the cookie jar, the handle pool and
    // the limits. Only a 2xx answer (after redirects) is a page: the body of any other answer
    // (a 404, a "too many requests" page in the site's own layout) is dropped, and the call
    // gives the empty body of a failed fetch.
    Bytes fetch(const Text& url, int method = 0);
    Bytes fetch(const Text& url, int method, const NetLimits& limits);
    // A GET that gives the body of any answer, whatever its status: for the few reads that
    // look for words in an error page.
    Bytes fetchAnyStatus(const Text& url);
};

// The directory that holds the running executable.
std::filesystem::path executableDirectory();

// Hands an address to the shell only when it is http or https; anything else is ignored.
void openInBrowser(AppState& app, const Text& url);

}  // namespace pel
