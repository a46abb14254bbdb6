#include "download/chapter_scheduler.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <cstdio>

#include "book/book_writer.h"
#include "book/epub_writer.h"
#include "core/fixed_texts.h"
#include "core/folder_choice.h"
#include "core/status_banner.h"
#include "download/cached_chapter.h"
#include "download/chapter_cache.h"
#include "download/chapter_cleaner.h"
#include "net/url_parts.h"
#include "sites/site_engine.h"
#include "text/encoding.h"

namespace pel {

namespace {

// The download's site as the chapter cache names it.
std::string downloadSiteId(const AppState& app) {
    const SiteDefinition* site = siteByNumber(app.settings, app.download.downloadSite.load());
    return site ? site->id : std::string();
}

void showProgress(AppState& app, int done, int count) {
    static const Text kWorkers = gbk("/ 线程：");
    app.window.setText(Control::StatusLabel, decimal(done) + "/ " + decimal(count) + kWorkers +
                                                 decimal(app.download.activeWorkers.load()));
}

// Where the save put the book.
enum class SaveFolder {
    Book,   // the book folder
    Spare,  // the spare folder: the book folder could not take a new file
};

Text saveOutcomeText(bool written, SaveFolder folder, int emptyChapters) {
    static const Text kSaved = gbk("保存成功");
    static const Text kSavedInSpare = gbk("已另存至临时文件夹");
    static const Text kSaveFailed = gbk("保存失败");
    static const Text kEmptyChapters = gbk("章为空");
    // A save that no folder could take is the failed save the banner has always named.
    if (!written)
        return kSaveFailed;
    const Text& saved = folder == SaveFolder::Spare ? kSavedInSpare : kSaved;
    if (emptyChapters > 0)
        return saved + " " + decimal(emptyChapters) + kEmptyChapters;
    return saved;
}

constexpr std::size_t kFileNameMaxBytes = 255;

// Removed from the decoded name: the path separator, the characters other file systems
// refuse, and control characters. Every byte below 0x80 is a whole character in UTF-8, so
// this never cuts into a Chinese character.
std::string withoutForbiddenCharacters(std::string_view utf8) {
    static constexpr std::string_view kForbidden = "/|\\:<>\"*";
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos)
            continue;
        out += c;
    }
    return out;
}

// Empty, "." and ".." name no file of their own; nor does any other run of dots.
bool namesNoFile(std::string_view name) {
    return name.find_first_not_of('.') == std::string_view::npos;
}

// The last segment of the address's path without its extension: "http://h/book/42.html" and
// "h/12_345/" give "42" and "12_345".
Text bookId(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    const std::size_t path = url.find('/');
    url = path == std::string_view::npos ? std::string_view() : url.substr(path);
    url = url.substr(0, url.find_first_of("?#"));
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    std::string_view segment = url.substr(url.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        segment = segment.substr(0, dot);
    return Text(segment);
}

// At most maxBytes of the UTF-8 text, never ending inside a character.
std::string cutAtCharacter(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

int progressFillWidth(int done, int count) {
    if (count <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(count) * 273.0);
}

// What the chapter cache keeps depends on this (see chapterRules).
Text chapterTextWithoutTitle(const Text& title, const Text& cleanedText) {
    return removeText(cleanedText, title);
}

std::string bookFileName(const Text& name, const Text& author, const Text& bookUrl,
                         std::string_view extension) {
    static const std::string kUnnamed = "未命名";
    Text joined;
    if (author.empty()) {
        joined = name;
    } else if (name.empty()) {
        joined = author;
    } else {
        joined = name + "-" + author;
    }
    // Cleaned after decoding: in the GBK bytes a "/" after a stray lead byte would pass for
    // the second half of a character, and then turn up again in the decoded name.
    const std::size_t maxBytes = kFileNameMaxBytes - extension.size();
    std::string fileName = cutAtCharacter(withoutForbiddenCharacters(gbkToUtf8(joined)), maxBytes);
    if (namesNoFile(fileName))
        fileName = cutAtCharacter(withoutForbiddenCharacters(gbkToUtf8(bookId(bookUrl))), maxBytes);
    if (namesNoFile(fileName))
        fileName = kUnnamed;
    return fileName;
}

namespace {

const Text& chapterTitle(AppState& app, int chapter) {
    return app.download.chapterTable.chapterTitles[chapter - 1];
}

// The end of chapter i, whether its worker ran or no thread could be made for it: its text
// stored, the counters moved on, the progress shown, and the book saved by the last one.
void finishChapter(AppState& app, int chapter, Text text) {
    const int count = app.download.chapterCount.load();
    // Stored before the increment: the worker that completes the count sees every text.
    app.download.chapterTable.chapterTexts[chapter - 1] = std::move(text);
    const int done = app.download.chaptersDone.fetch_add(1) + 1;
    {
        // Decremented under the lock so the launcher cannot miss the wake-up.
        std::lock_guard lock(app.download.workerSlotMutex);
        app.download.activeWorkers.fetch_sub(1);
    }
    app.download.workerSlotFreed.notify_all();
    app.window.setWidth(Control::ProgressFill, progressFillWidth(done, count));
    showProgress(app, done, count);
    if (done == count)
        saveBook(app);
}

// Puts the text of every chapter the cache holds in place and counts it done, before any
// worker runs; true for each chapter taken from the cache.
std::vector<bool> takeCachedChapters(AppState& app, int count) {
    std::vector<bool> cached(static_cast<std::size_t>(count), false);
    ChapterCache* cache = app.download.chapterCache.get();
    if (cache == nullptr || !app.settings.readChapterCache)
        return cached;
    const std::string site = downloadSiteId(app);
    const std::string rules = chapterRules(app);
    ChapterTable& table = app.download.chapterTable;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const std::optional<Text> record =
            cache->load(site, app.download.downloadBookUrl, table.chapterUrls[i], rules);
        std::optional<CachedChapter> chapter;
        if (record)
            chapter = unpackChapter(*record);
        // A chapter renamed in the index since it was kept would keep its old title, and its
        // text would still hold the new title: it is fetched again.
        if (!chapter || chapter->title != table.chapterTitles[i])
            continue;
        table.chapterTexts[i] = std::move(chapter->text);
        cached[i] = true;
        ++found;
    }
    app.download.chaptersDone.store(found);
    return cached;
}

}  // namespace

void chapterLauncher(AppState& app, int) {
    // The count is read once: a later download must never extend this loop.
    const int count = app.download.chapterCount.load();
    // The site's manners bound the workers, each of which has one request in flight at most.
    const SiteDefinition* site = siteByNumber(app.settings, app.download.downloadSite.load());
    const int siteCap = site ? site->manners.maxRequests : app.settings.maxChapterWorkers;
    const int cap = std::max(1, std::min(app.settings.maxChapterWorkers, siteCap));
    const int pauseMs = site ? site->manners.pauseMs : 0;
    bool first = true;
    const std::vector<bool> cached = takeCachedChapters(app, count);
    const int done = app.download.chaptersDone.load();
    if (done > 0) {
        app.window.setWidth(Control::ProgressFill, progressFillWidth(done, count));
        showProgress(app, done, count);
    }
    // Every chapter came from the cache: no worker will finish the count, so the save is here.
    if (done == count) {
        saveBook(app);
        return;
    }
    for (int launched = 1; launched <= count; ++launched) {
        if (cached[launched - 1])
            continue;
        {
            std::unique_lock lock(app.download.workerSlotMutex);
            app.download.workerSlotFreed.wait(lock, [&] {
                return app.download.activeWorkers.load() < cap || app.threads.shuttingDown.load();
            });
        }
        // A site that asks for it gets a pause between two requests.
        if (pauseMs > 0 && !first)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        first = false;
        // Once the program is closing no thread starts any more; launching on would only
        // count workers that never run.
        if (app.threads.shuttingDown.load())
            return;
        // Counted before the thread exists, so the count never trails the running workers.
        app.download.activeWorkers.fetch_add(1);
        if (!app.startThread(&chapterWorker, launched)) {
            if (app.threads.shuttingDown.load()) {
                std::lock_guard lock(app.download.workerSlotMutex);
                app.download.activeWorkers.fetch_sub(1);
                return;
            }
            // No thread for this chapter: it ends as a chapter that could not be fetched, so
            // the book is still saved and the download still ends.
            app.download.emptyChapters.fetch_add(1);
            finishChapter(app, launched, Text());
            continue;
        }
        showProgress(app, app.download.chaptersDone.load(), count);
    }
}

void chapterWorker(AppState& app, int chapter) {
    const Text& url = app.download.chapterTable.chapterUrls[chapter - 1];
    const Text& title = chapterTitle(app, chapter);
    Text text;
    bool fetched = false;
    {
        // The cleaned text goes as soon as the title is out of it.
        const Text cleaned = cleanChapter(app, url);
        fetched = !cleaned.empty();
        text = chapterTextWithoutTitle(title, cleaned);
    }
    // Stored before the chapter counts as done, so the save's trim sees every store. A chapter
    // that stayed empty is not kept: the next download tries it again.
    if (fetched && app.download.chapterCache) {
        app.download.chapterCache->store(downloadSiteId(app), app.download.downloadBookUrl, url,
                                         chapterRules(app), packChapter({title, text}));
    }
    finishChapter(app, chapter, std::move(text));
}

// The book's details for the writer; the cover is fetched only for a format that shows it.
BookDetails bookDetails(AppState& app) {
    BookDetails details;
    details.title = app.download.downloadName;
    details.author = app.download.downloadAuthor;
    details.introduction = app.download.downloadIntroduction;
    details.site = downloadSiteId(app);
    details.bookUrl = app.download.downloadBookUrl;
    const Text& coverUrl = app.download.downloadCoverUrl;
    if (app.download.downloadFormat == BookFormat::Epub && coverUrl != noCoverFileName() &&
        isFetchableAddress(coverUrl))
        details.cover = app.fetch(coverUrl);
    return details;
}

void saveBook(AppState& app) {
    static const Text kSaving = gbk("正在保存：");
    const int count = app.download.chapterCount.load();
    const BookFormat format = app.download.downloadFormat;
    std::vector<Text>& texts = app.download.chapterTable.chapterTexts;
    const std::vector<Text>& titles = app.download.chapterTable.chapterTitles;
    const std::string_view extension = bookFileExtension(format);
    const std::string fileName =
        bookFileName(app.download.downloadName, app.download.downloadAuthor,
                     app.download.downloadBookUrl, extension) +
        std::string(extension);
    std::filesystem::path directory = app.settings.bookDirectory;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);  // removed since the start, perhaps
    // What a save killed halfway left beside the books goes first: it may be as large as a
    // book, and the disk may need the room for this one.
    removeStaleTemporaries(directory, kSaveTemporary);
    removeStaleTemporaries(directory, kEpubArchiveTemporary);
    removeStaleTemporaries(directory, kEpubStagingTemporary);
    const BookDetails details = bookDetails(app);
    std::unique_ptr<BookWriter> writer =
        makeBookWriter(format, directory / fileName, app.settings.fileCalls);
    bool begun = writer->begin(details);
    // A book folder that cannot take a new file (read-only, not a folder) would lose the whole
    // book: it goes to the spare folder instead, which the banner and the opened folder show.
    // Something else at the book's own name is a failed save of this book, as before.
    SaveFolder folder = SaveFolder::Book;
    if (!begun && !canWriteInto(directory)) {
        const std::filesystem::path& spare = app.settings.spareBookDirectory;
        if (!spare.empty() && makePrivateFolder(spare)) {
            directory = spare;
            writer = makeBookWriter(format, directory / fileName, app.settings.fileCalls);
            begun = writer->begin(details);
            folder = SaveFolder::Spare;
        }
    }
    // The chapters go to the writer one after another and each text is dropped once written:
    // the book never exists in memory beside them.
    for (int i = 1; i <= count; ++i) {
        writer->addChapter(titles[i - 1], texts[i - 1]);
        Text().swap(texts[i - 1]);
        app.window.setText(Control::StatusLabel, kSaving + decimal(i) + "/ " + decimal(count));
    }
    const BookSaveResult saved = writer->finish();
    const bool written = saved.ok;
    if (!written)
        std::fprintf(stderr, "pelnoria: the book was not saved: %s\n", saved.failure.c_str());
    // Shown after the write, so that it can tell whether the book is on disk.
    showBanner(app, saveOutcomeText(written, folder, app.download.emptyChapters.load()));
    if (written)
        app.shell.exploreDirectory(directory.string());

    std::vector<Text>().swap(texts);
    // The download is over once every worker has left the cap, so the next one starts at 0.
    {
        std::unique_lock lock(app.download.workerSlotMutex);
        app.download.workerSlotFreed.wait(lock,
                                          [&] { return app.download.activeWorkers.load() == 0; });
    }
    // Only now, with every store of this download done, is the cache held to its cap.
    if (app.download.chapterCache)
        app.download.chapterCache->trim();
    app.download.downloadInProgress.store(false);
}

}  // namespace pel
