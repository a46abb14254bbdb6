// Writing a file so that it is either the old one or the whole new one, never half of either.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace pel {

// The file-system calls a replace makes, with their POSIX meaning; an empty one is the
// system's own. Tests put in calls that fail, as a full disk or a failed rename would.
struct FileCalls {
    std::function<long(int fd, const char* data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    std::function<int(const char* from, const char* to)> rename;
};

// A new file for `target` that takes its place only once it is complete: the bytes go to a
// temporary file in the same folder, which commit() writes through to the disk and renames
// over the target. Until then, and whenever a step fails, an earlier file at the target
// stays as it was; the temporary file is removed unless the commit succeeded.
class ReplacingFile {
  public:
    explicit ReplacingFile(const std::filesystem::path& target, FileCalls calls = {});
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False once anything has failed (also when the temporary file could not be made, or the
    // target is something other than a regular file).
    bool ok() const { return fd_ >= 0; }
    // Writes all the bytes; false, and the file given up, when they cannot all get out.
    bool append(std::string_view bytes);
    // Syncs, closes and renames over the target. True only when all of it succeeded.
    bool commit();
    // Whether the target already is a regular file (not a link) holding exactly the bytes
    // written so far: the caller may then leave it as it is and drop this file unused.
    bool matchesTarget() const;

  private:
    void giveUp();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    FileCalls calls_;
    int fd_ = -1;
};

// The shape of the names of one kind of temporary file: the prefix, so many letters or digits,
// the suffix.
struct TemporaryName {
    std::string_view prefix;
    std::size_t randomCharacters;
    std::string_view suffix;
};

// The temporary files ReplacingFile makes beside its target.
inline constexpr TemporaryName kSaveTemporary{".save-", 16, ".tmp"};
// Older than this, a temporary file is no longer being written: a write of ours takes
// seconds, so a file left this long belongs to a run that was killed.
inline constexpr std::chrono::seconds kStaleTemporaryAge{600};

// Marks a temporary file, through a descriptor its writer keeps open, as still being written
// (an exclusive flock, which ends with the descriptor or the process).
void markInUse(int fd);

// Removes from `folder` the temporary files a killed run left behind: regular files named in
// the shape of `name`, last modified at least `age` ago and not marked in use. Links are never
// followed (a link of that name is left alone), and a newer file stays, since another run may
// be writing it. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& folder, const TemporaryName& name,
                           std::chrono::seconds age = kStaleTemporaryAge);

// Replaces the file (or creates it) with exactly `bytes`, through a ReplacingFile: on false
// an earlier file at `path` is left as it was.
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    const FileCalls& calls = {});

}  // namespace pel
