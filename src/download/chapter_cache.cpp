#include "download/chapter_cache.h"

#include "net/url_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/file_write.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

// Format 2 keeps chapters (cached_chapter.h); an entry of format 1, a text file's record,
// fails this check like a damaged one and is fetched again.
constexpr char kMagic[4] = {'P', 'N', 'C', '2'};
// magic, key length (u32), record length (u64), CRC-32 of key then record (u32); little endian.
constexpr std::size_t kHeaderBytes = 4 + 4 + 8 + 4;
// Far above any chapter; a larger file is not ours and is not read into memory.
constexpr std::uintmax_t kMaxEntryBytes = 64ull * 1024 * 1024;
constexpr const char* kUsedFile = "used";
// mkostemp's six letters or digits after the prefix; the dot keeps it from ever being an entry.
constexpr TemporaryName kEntryTemporary{".tmp-", 6, ""};

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (a failed close can mean lost data).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string hexName(std::string_view key) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a64(key)));
    return name;
}

bool isCacheName(const std::string& name) {
    return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

int hexDigit(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

// A book and a chapter are named by the site's id and the address's path and query, not its
// host, so what was kept under a site's old domain is still found once the site file names
// its new one. An id never holds a newline, so the split between it and the path is plain.
std::string siteKey(std::string_view siteId, const Text& url) {
    return std::string(siteId) + "\n" + urlPath(url);
}

// The key kept in an entry: the chapter's, then a hash of the rules that made the record, of
// fixed length at the end so that no two pairs give the same key. The file's name comes from
// the chapter alone: a record made under other rules is replaced in place, not left beside.
std::string entryKey(const std::string& chapterKey, std::string_view rulesName) {
    return chapterKey + "\n" + std::string(rulesName);
}

// What a file takes on disk: its blocks, and never less than its length (a file system that
// keeps small files inside its own records may report no blocks).
std::uintmax_t onDisk(const struct stat& info) {
    return std::max(static_cast<std::uintmax_t>(info.st_blocks) * 512,
                    static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0)));
}

std::int64_t modifiedNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::uint32_t checksum(std::string_view key, std::string_view record) {
    uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(key.data()), key.size());
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(record.data()), record.size());
    return static_cast<std::uint32_t>(crc);
}

void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

std::uint64_t getLittle(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return value;
}

std::string entryBytes(const std::string& key, const Text& record) {
    std::string out;
    out.reserve(kHeaderBytes + key.size() + record.size());
    out.append(kMagic, sizeof kMagic);
    putLittle(out, key.size(), 4);
    putLittle(out, record.size(), 8);
    putLittle(out, checksum(key, record), 4);
    out += key;
    out += record;
    return out;
}

enum class EntryCheck { Good, OtherKey, Damaged };

EntryCheck checkEntry(std::string_view file, const std::string& key) {
    if (file.size() < kHeaderBytes || file.substr(0, 4) != std::string_view(kMagic, 4)) {
        return EntryCheck::Damaged;
    }
    std::uint64_t keyLength = getLittle(file, 4, 4);
    std::uint64_t recordLength = getLittle(file, 8, 8);
    if (keyLength > file.size() - kHeaderBytes ||
        recordLength != file.size() - kHeaderBytes - keyLength) {
        return EntryCheck::Damaged;
    }
    std::string_view storedKey = file.substr(kHeaderBytes, keyLength);
    std::string_view record = file.substr(kHeaderBytes + keyLength);
    if (checksum(storedKey, record) != getLittle(file, 16, 4)) {
        return EntryCheck::Damaged;
    }
    // Two addresses with the same name hash: the entry is sound but belongs to the other one.
    return storedKey == key ? EntryCheck::Good : EntryCheck::OtherKey;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads the whole file; nullopt when it cannot be read, is larger than any entry or is not a
// regular file (a pipe or a device there is not ours, and reading it could wait forever).
std::optional<std::string> readAll(int fd, struct stat& info) {
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxEntryBytes) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        have += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Removes a damaged entry unless a store has already put a new file in its place.
void removeIfSame(const fs::path& path, const struct stat& opened) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino) {
        ::unlink(path.c_str());
    }
}

struct BookOnDisk {
    fs::path dir;
    std::uintmax_t bytes = 0;
    std::int64_t usedNs = 0;
};

// The book's directory and every file in it, as the disk holds them. Nothing is followed: a
// link counts as the link.
BookOnDisk measureBook(const fs::path& dir, const struct stat& dirInfo) {
    BookOnDisk book;
    book.dir = dir;
    book.bytes = onDisk(dirInfo);
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0) {
            book.bytes += onDisk(info);
        }
    }
    // A book whose "used" file is missing (a crash between its first store and the stamp)
    // counts as used when its directory last changed.
    struct stat used {};
    const bool stamped = ::lstat((dir / kUsedFile).c_str(), &used) == 0 && S_ISREG(used.st_mode);
    book.usedNs = modifiedNs(stamped ? used : dirInfo);
    return book;
}

}  // namespace

ChapterCache::ChapterCache(std::filesystem::path folder, std::uintmax_t capBytes)
    : folder_(std::move(folder)), capBytes_(capBytes) {}

void ChapterCache::prepareBook(const std::string& bookName, const fs::path& bookDir) {
    std::lock_guard<std::mutex> lock(booksMutex_);
    if (preparedBooks_.count(bookName) != 0) {
        return;
    }
    // This cache makes its books as directories: a link at a book's name leads elsewhere and
    // nothing may be read or written through it.
    struct stat info {};
    if (::lstat(bookDir.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        ::unlink(bookDir.c_str());
    }
    removeStaleTemporaries(bookDir, kEntryTemporary);
    preparedBooks_.insert(bookName);
}

bool ChapterCache::store(std::string_view site, const Text& bookUrl, const Text& chapterUrl,
                         std::string_view rules, const Text& record) {
    if (record.empty()) {
        return false;
    }
    const std::string bookName = hexName(siteKey(site, bookUrl));
    const fs::path bookDir = folder_ / bookName;
    prepareBook(bookName, bookDir);
    std::error_code error;
    if (fs::create_directories(bookDir, error)) {
        struct stat info {};
        if (::lstat(bookDir.c_str(), &info) == 0) {
            storedSinceWalk_.fetch_add(onDisk(info));
        }
    }
    if (error) {
        return false;
    }
    const std::string chapterKey = siteKey(site, chapterUrl);
    const fs::path target = bookDir / hexName(chapterKey);
    const std::string bytes = entryBytes(entryKey(chapterKey, rulesName(rules)), record);

    // The temporary name starts with a dot, so it can never be taken for an entry.
    std::string tempName = (bookDir / ".tmp-XXXXXX").string();
    FileHandle file(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    bool written = writeAll(file.get(), bytes);
    // Counted as the disk holds it: a 1.4 KB chapter takes a whole block.
    struct stat info {};
    const std::uintmax_t taken =
        ::fstat(file.get(), &info) == 0 ? onDisk(info) : static_cast<std::uintmax_t>(bytes.size());
    written = file.close() && written;
    // A rename replaces whatever stands at the entry's name, a link or a pipe included,
    // without following it.
    if (!written || ::rename(tempName.c_str(), target.c_str()) != 0) {
        ::unlink(tempName.c_str());
        return false;
    }
    storedSinceWalk_.fetch_add(taken);
    markUsed(bookName, bookDir);
    return true;
}

std::optional<Text> ChapterCache::load(std::string_view site, const Text& bookUrl,
                                       const Text& chapterUrl, std::string_view rules) {
    const std::string bookName = hexName(siteKey(site, bookUrl));
    const fs::path bookDir = folder_ / bookName;
    prepareBook(bookName, bookDir);
    const std::string chapterKey = siteKey(site, chapterUrl);
    const std::string key = entryKey(chapterKey, rulesName(rules));
    const fs::path path = bookDir / hexName(chapterKey);

    // Neither a link nor a pipe at the entry's name is read: the open neither follows the one
    // nor waits for a writer on the other, and readAll takes regular files only.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes = readAll(file.get(), info);
    if (!bytes && !S_ISREG(info.st_mode)) {
        return std::nullopt;  // not an entry; the next store of the chapter replaces it
    }
    // A record made under other rules (or for another address of the same name hash) is sound
    // but not this chapter's now; the next store replaces it.
    EntryCheck check = bytes ? checkEntry(*bytes, key) : EntryCheck::Damaged;
    if (check == EntryCheck::Damaged) {
        if (info.st_ino != 0) {
            removeIfSame(path, info);
        }
        return std::nullopt;
    }
    if (check == EntryCheck::OtherKey) {
        return std::nullopt;
    }
    markUsed(bookName, bookDir);
    return bytes->substr(kHeaderBytes + key.size());
}

const std::string& ChapterCache::RulesNames::nameOf(std::string_view rules) {
    if (name_.empty() || rules != rules_) {
        rules_.assign(rules);
        name_ = hexName(rules);
    }
    return name_;
}

std::string ChapterCache::rulesName(std::string_view rules) {
    std::lock_guard lock(rulesMutex_);
    return rulesNames_.nameOf(rules);
}

std::optional<Text> ChapterCache::BookEntries::take(std::string_view site, const Text& chapterUrl,
                                                    std::string_view rules) {
    const auto found = entries_.find(siteKey(site, chapterUrl));
    if (found == entries_.end() || found->second.rulesName != rulesNames_.nameOf(rules)) {
        return std::nullopt;
    }
    Text record = std::move(found->second.record);
    entries_.erase(found);
    return record;
}

ChapterCache::BookEntries ChapterCache::loadBook(std::string_view site, const Text& bookUrl,
                                                 int part, int parts) {
    BookEntries entries;
    const std::string bookName = hexName(siteKey(site, bookUrl));
    const fs::path bookDir = folder_ / bookName;
    prepareBook(bookName, bookDir);
    std::error_code error;
    for (fs::directory_iterator it(bookDir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Temporary files and the "used" stamp are never entries. The part goes by the name (a
        // hash), not by the place in the listing, which a removal by another part would shift.
        if (!isCacheName(name) || hexDigit(name.back()) % std::max(1, parts) != part) {
            continue;
        }
        // Read as load() reads an entry: no link followed, no pipe waited on.
        FileHandle file(::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!file.valid()) {
            continue;
        }
        struct stat info {};
        std::optional<std::string> bytes = readAll(file.get(), info);
        if (!bytes && !S_ISREG(info.st_mode)) {
            continue;
        }
        if (!bytes || checkEntry(*bytes, std::string()) == EntryCheck::Damaged) {
            if (info.st_ino != 0) {
                removeIfSame(it->path(), info);
            }
            continue;
        }
        // Sound. The key it holds is the chapter's key, a line end and the hash of its rules;
        // a file whose name is not the hash of that chapter key is not this chapter's entry.
        const std::size_t keyLength = getLittle(*bytes, 4, 4);
        constexpr std::size_t kRulesPart = 1 + 16;
        if (keyLength < kRulesPart || (*bytes)[kHeaderBytes + keyLength - kRulesPart] != '\n') {
            continue;
        }
        std::string chapterKey = bytes->substr(kHeaderBytes, keyLength - kRulesPart);
        if (hexName(chapterKey) != name) {
            continue;
        }
        BookEntries::Kept kept;
        kept.rulesName = bytes->substr(kHeaderBytes + keyLength - 16, 16);
        bytes->erase(0, kHeaderBytes + keyLength);  // the record alone, in place
        kept.record = std::move(*bytes);
        entries.entries_.emplace(std::move(chapterKey), std::move(kept));
    }
    if (!entries.entries_.empty()) {
        markUsed(bookName, bookDir);
    }
    return entries;
}

void ChapterCache::markUsed(const std::string& bookName, const std::filesystem::path& bookDir) {
    std::int64_t stamp = 0;
    {
        std::lock_guard<std::mutex> lock(usedMutex_);
        // Stamping the book that is already the newest changes no order: a download's
        // chapters cost one stamp, not one each.
        if (lastUsedBook_ == bookName) {
            return;
        }
        std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        // A microsecond step stays visible on file systems that keep coarser times than ns.
        stamp = std::max(now, lastStampNs_ + 1000);
        lastStampNs_ = stamp;
        lastUsedBook_ = bookName;
    }
    const struct timespec times[2] = {{stamp / 1000000000, stamp % 1000000000},
                                      {stamp / 1000000000, stamp % 1000000000}};
    // The stamp goes on a regular file of this cache's own, never through a link or onto a
    // file that has another name too (a user's file linked in); anything else at the name is
    // replaced by a new file.
    const fs::path marker = bookDir / kUsedFile;
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileHandle file(
            ::open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        struct stat info {};
        if (file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_nlink == 1) {
            ::futimens(file.get(), times);
            return;
        }
        if (!file.valid() && errno == ENOENT) {
            return;  // the book is gone (evicted or cleared meanwhile)
        }
        ::unlink(marker.c_str());
    }
}

void ChapterCache::forgetLastUsed() {
    std::lock_guard<std::mutex> lock(usedMutex_);
    lastUsedBook_.clear();
}

int ChapterCache::trim() {
    std::lock_guard<std::mutex> lock(trimMutex_);
    const std::uintmax_t stored = storedSinceWalk_.load();
    if (walkedBytes_ >= 0 && static_cast<std::uintmax_t>(walkedBytes_) + stored <= capBytes_) {
        return 0;
    }
    // Stores that land during the walk stay counted for the next trim.
    storedSinceWalk_.fetch_sub(stored);

    std::vector<BookOnDisk> books;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (isCacheName(it->path().filename().string()) &&
            ::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            books.push_back(measureBook(it->path(), info));
            total += books.back().bytes;
        }
    }
    std::sort(books.begin(), books.end(), [](const BookOnDisk& a, const BookOnDisk& b) {
        return a.usedNs != b.usedNs ? a.usedNs < b.usedNs : a.dir < b.dir;
    });
    int removed = 0;
    for (const BookOnDisk& book : books) {
        if (total <= capBytes_) {
            break;
        }
        std::error_code removeError;
        fs::remove_all(book.dir, removeError);
        total -= book.bytes;
        ++removed;
    }
    walkedBytes_ = static_cast<std::intmax_t>(total);
    if (removed > 0) {
        forgetLastUsed();
    }
    return removed;
}

bool ChapterCache::clear() {
    std::lock_guard<std::mutex> lock(trimMutex_);
    bool cleared = true;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (isCacheName(it->path().filename().string()) && it->is_directory(typeError)) {
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
            cleared = cleared && !removeError;
        }
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        cleared = false;
    }
    walkedBytes_ = 0;
    storedSinceWalk_.store(0);
    forgetLastUsed();
    return cleared;
}

}  // namespace pel
