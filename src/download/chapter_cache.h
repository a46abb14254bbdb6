// Chapter records kept on disk between downloads, so that a download of a book already seen
// fetches only the chapters that are missing or new.
//
// Layout under the folder: one directory per book (site and book address), named by a hash of
// that key, holding one file per chapter (site and chapter address), named by a hash of that
// key, plus a "used" file whose modification time orders the books for eviction. Book and
// chapter names are 16 hex digits; addresses never become file names.
//
// An entry file is a header (magic, key length, record length, CRC-32 of key and record), the
// key and the record: a chapter's title and cleaned text as cached_chapter.h packs them, from
// which a book of any format can be written. The key names the chapter and the rules the record was
// made by (a hash of them), so a record made under rules no longer in force is never served. It is
// written to a temporary file in the same directory and renamed over the old entry, so a reader
// sees the old entry, the new one or none, never a partial one; a load that finds the sizes or
// the checksum wrong refuses the entry. Entries are not synced: one that a crash cut short fails
// its checksum and the chapter is fetched again, and a sync for each of a book's thousands of
// chapters made a download several times slower than its requests.
//
// Nothing in the folder is followed or waited on: entries are opened without following links
// or blocking and read only when they are regular files, the last-use stamp never goes through
// a link, and a link at a book's name is removed. The cap counts what the files take on disk.
// A store's temporary file left by a killed run is removed, once it is old, the first time
// this object touches its book.
//
// Safe to use from many threads at once: stores and loads of different chapters touch
// different files and share only a short lock for the book's last-use time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "text/text.h"

namespace pel {

inline constexpr std::uintmax_t kDefaultChapterCacheBytes = 512ull * 1024 * 1024;

class ChapterCache {
  public:
    // `folder` is created on the first store when missing.
    explicit ChapterCache(std::filesystem::path folder,
                          std::uintmax_t capBytes = kDefaultChapterCacheBytes);
    ChapterCache(const ChapterCache&) = delete;
    ChapterCache& operator=(const ChapterCache&) = delete;

    // Writes `record` (the packed chapter, see cached_chapter.h) for the chapter, replacing any
    // earlier one, and marks the book used. `rules` describes everything the record was made
    // by besides the page (the cutting and cleaning and their values). An empty record is
    // never stored. False when nothing was stored (empty record, or the disk refused it).
    // `site` is the site's id; the book and the chapter are named by their addresses' paths
    // and queries, whatever host they are on.
    bool store(std::string_view site, const Text& bookUrl, const Text& chapterUrl,
               std::string_view rules, const Text& record);
    // The same under a site number (its decimal form is the id).
    bool store(int site, const Text& bookUrl, const Text& chapterUrl, std::string_view rules,
               const Text& record) {
        return store(decimal(site), bookUrl, chapterUrl, rules, record);
    }

    // The stored record, when it was made under the same `rules` and its length and checksum
    // are intact (the book is then marked used); nullopt when there is none, it was made
    // under other rules, or it is damaged (a damaged entry is deleted).
    std::optional<Text> load(std::string_view site, const Text& bookUrl, const Text& chapterUrl,
                             std::string_view rules);
    std::optional<Text> load(int site, const Text& bookUrl, const Text& chapterUrl,
                             std::string_view rules) {
        return load(decimal(site), bookUrl, chapterUrl, rules);
    }

    // Every sound entry of one book, read ahead of the chapter list (a download reads them while
    // its index page loads, before it knows its chapters). take() gives what load() would give
    // for a chapter.
    // The hash of a rules text, worked out again only when the rules change: a download's
    // rules hold its site's whole definition, and hashing them for each of a book's thousands
    // of chapters took longer than matching the chapters.
    class RulesNames {
      public:
        const std::string& nameOf(std::string_view rules);

      private:
        std::string rules_;
        std::string name_;
    };

    class BookEntries {
      public:
        // The record kept for the chapter under the same rules, moved out; nullopt when there
        // is none, or it was made under other rules.
        std::optional<Text> take(std::string_view site, const Text& chapterUrl,
                                 std::string_view rules);
        std::optional<Text> take(int site, const Text& chapterUrl, std::string_view rules) {
            return take(decimal(site), chapterUrl, rules);
        }
        std::size_t size() const { return entries_.size(); }
        // Adds the entries of another part of the same book.
        void absorb(BookEntries&& other) { entries_.merge(other.entries_); }

      private:
        friend class ChapterCache;
        struct Kept {
            std::string rulesName;  // the hash of the rules kept in the entry's key
            Text record;
        };
        std::unordered_map<std::string, Kept> entries_;  // by the chapter's key
        RulesNames rulesNames_;
    };

    // The sound entries of the book in part `part` of `parts` (so that a few threads can share
    // the reading; the parts together are the whole book); damaged ones are deleted as load()
    // deletes them. Marks the book used when any is found.
    // `site` is the site's id, as for store() and load().
    BookEntries loadBook(std::string_view site, const Text& bookUrl, int part = 0, int parts = 1);
    BookEntries loadBook(int site, const Text& bookUrl, int part = 0, int parts = 1) {
        return loadBook(decimal(site), bookUrl, part, parts);
    }

    // When the cache may exceed its cap (counted as the disk holds the files, in whole
    // blocks), removes whole books, least recently used first,
    // until the total fits. Walks the folder only when the last walk's total plus what this
    // object has stored since could exceed the cap; meant for the end of a download.
    // Returns the number of books removed.
    int trim();

    // Removes every book. Only directories this cache could have made (16 hex digits) are
    // touched, so a folder set by mistake loses nothing else. False when a book could not be
    // removed.
    bool clear();

    const std::filesystem::path& folder() const { return folder_; }
    std::uintmax_t capBytes() const { return capBytes_; }

  private:
    // Once per book and object, before its first load or store: a link at the book's name
    // is removed, and so are the stale temporary files of killed stores.
    void prepareBook(const std::string& bookName, const std::filesystem::path& bookDir);
    void markUsed(const std::string& bookName, const std::filesystem::path& bookDir);
    void forgetLastUsed();
    std::string rulesName(std::string_view rules);

    const std::filesystem::path folder_;
    const std::uintmax_t capBytes_;

    std::mutex rulesMutex_;
    RulesNames rulesNames_;

    // The book stamped last and the stamp it got. Stamps strictly increase, so books used one
    // after the other are ordered even when the clock has not moved between them.
    std::mutex usedMutex_;
    std::string lastUsedBook_;
    std::int64_t lastStampNs_ = 0;

    std::mutex booksMutex_;
    std::unordered_set<std::string> preparedBooks_;

    // trim() and clear() run one at a time; the total of the last walk (-1: none yet) and the
    // bytes stored since it tell trim() whether it needs to walk.
    std::mutex trimMutex_;
    std::intmax_t walkedBytes_ = -1;
    std::atomic<std::uintmax_t> storedSinceWalk_{0};
};

}  // namespace pel
