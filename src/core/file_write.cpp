#include "core/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "core/descriptor.h"

namespace pel {

namespace {

long callWrite(const FileCalls& calls, int fd, const char* data, std::size_t size) {
    return calls.write ? calls.write(fd, data, size) : ::write(fd, data, size);
}

int callSync(const FileCalls& calls, int fd) {
    return calls.sync ? calls.sync(fd) : ::fsync(fd);
}

int callRename(const FileCalls& calls, const char* from, const char* to) {
    return calls.rename ? calls.rename(from, to) : std::rename(from, to);
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Opens a new file with a name of its own in the folder. The name does not grow with the
// target's, so it fits wherever the target's name fits; the leading dot keeps it out of
// sight in a file browser for as long as it exists.
int openTemporary(const std::filesystem::path& folder, std::filesystem::path& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        path = folder /
               (std::string(kSaveTemporary.prefix) + digits + std::string(kSaveTemporary.suffix));
        // Readable too, so that what was written can be compared with the target.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes the folder's entry for the renamed file durable too; the file itself is already
// complete, so a failure here changes nothing the caller can act on.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool hasShape(std::string_view fileName, const TemporaryName& name) {
    if (fileName.size() != name.prefix.size() + name.randomCharacters + name.suffix.size() ||
        !fileName.starts_with(name.prefix) || !fileName.ends_with(name.suffix))
        return false;
    for (const char c : fileName.substr(name.prefix.size(), name.randomCharacters)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// Whether a writer still holds the file (see markInUse): a book written while its download
// runs may go unchanged for longer than the stale age, and is not a leftover.
bool isInUse(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void markInUse(int fd) {
    ::flock(fd, LOCK_EX | LOCK_NB);
}

int removeStaleTemporaries(const std::filesystem::path& folder, const TemporaryName& name,
                           std::chrono::seconds age) {
    // The folder may itself be a link (a download folder often is); its entries are never
    // followed: each is looked at and removed through the folder's own descriptor.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return 0;
    }
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(age.count());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!hasShape(entry->d_name, name))
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_mtime > cutoff || isInUse(fd, entry->d_name))
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

ReplacingFile::ReplacingFile(const std::filesystem::path& target, FileCalls calls)
    : target_(target), calls_(std::move(calls)) {
    // Only a regular file is ever replaced: renaming over a folder fails anyway, and a
    // device or a pipe at the target must stay what it is.
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return;
    if (!exists && errno != ENOENT)
        return;
    fd_ = openTemporary(folderOf(target_), temporary_);
    if (fd_ >= 0)
        markInUse(fd_);
    // A book written again keeps the permissions the user gave the earlier copy.
    if (fd_ >= 0 && exists)
        ::fchmod(fd_, existing.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() {
    giveUp();
}

void ReplacingFile::giveUp() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
}

bool ReplacingFile::append(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
        const long written = callWrite(calls_, fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            giveUp();
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return fd_ >= 0;
}

bool ReplacingFile::commit() {
    if (fd_ < 0)
        return false;
    if (callSync(calls_, fd_) != 0) {
        giveUp();
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 || callRename(calls_, temporary_.c_str(), target_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        return false;
    }
    syncFolder(folderOf(target_));
    return true;
}

namespace {

// Up to `size` bytes from `offset`, fewer only at the end of the file; -1 on an error.
long readAt(int fd, char* data, std::size_t size, off_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

}  // namespace

bool ReplacingFile::matchesTarget() const {
    struct stat mine {};
    if (fd_ < 0 || ::fstat(fd_, &mine) != 0)
        return false;
    // Never through a link, never waiting on a pipe.
    const Descriptor opened{
        ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    const int target = opened.fd;
    if (target < 0)
        return false;
    struct stat theirs {};
    if (::fstat(target, &theirs) != 0 || !S_ISREG(theirs.st_mode) || theirs.st_size != mine.st_size)
        return false;
    constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
    std::string written(kBlockBytes, '\0');
    std::string there(kBlockBytes, '\0');
    for (off_t at = 0; at < mine.st_size;) {
        const long a = readAt(fd_, written.data(), kBlockBytes, at);
        const long b = readAt(target, there.data(), kBlockBytes, at);
        if (a <= 0 || a != b || written.compare(0, a, there, 0, b) != 0)
            return false;
        at += a;
    }
    return true;
}

bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    const FileCalls& calls) {
    ReplacingFile file(path, calls);
    return file.append(bytes) && file.commit();
}

}  // namespace pel
