/*
 * Decides where pages and books are written, and checks folders before they are used.
 * chooseFolders tries the program folder first, then the user's cache folder, then a private
 * folder in the runtime or temporary folder. It takes its two probes as arguments. canWriteInto
 * and makePrivateFolder are the probes the program supplies, and both end in canCreateFileIn,
 * which proves a folder can be written by creating a file there and removing it.
 */
#include "core/folder_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "core/descriptor.h"

namespace pel {
namespace {

// Creates and removes a file of a name no other file has, so that two copies
// starting at once do not meet.
bool canCreateFileIn(const std::filesystem::path& directory) {
    std::random_device random;
    const std::filesystem::path probe =
        directory / (".pelnoria-write-test-" + std::to_string(random()));
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        // Whether the stream opened is the whole test. The inner braces close the file before it
        // is removed.
        written = static_cast<bool>(out);
    }
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return written;
}

}  // namespace

Folders chooseFolders(const FolderCandidates& candidates, const WritableProbe& writable,
                      const WritableProbe& makePrivate) {
    Folders folders;
    if (writable(candidates.programDirectory)) {
        folders.pageDirectory = candidates.programDirectory;
        folders.bookDirectory = candidates.programDirectory;
    } else {
        const std::filesystem::path userCache = candidates.cacheHome / "Pelnoria";
        folders.pageDirectory = userCache;
        // A cache folder that is not absolute is never probed. If no private folder can then be
        // made, pageDirectory keeps the cache path.
        if (!candidates.cacheHome.is_absolute() || !writable(userCache)) {
            for (const std::filesystem::path& base :
                 {candidates.runtimeDirectory, candidates.temporaryDirectory}) {
                // privateFolderIn returns an empty path for an empty or relative base, and that
                // base is skipped without calling makePrivate.
                const std::filesystem::path folder = privateFolderIn(base);
                if (!folder.empty() && makePrivate(folder)) {
                    folders.pageDirectory = folder;
                    break;
                }
            }
        }
        folders.bookDirectory = candidates.downloadFolder / "Pelnoria";
    }
    if (!candidates.bookDirectory.empty())
        folders.bookDirectory = candidates.bookDirectory;
    // This path is only computed here, not created. It is empty when the temporary folder is not
    // absolute.
    folders.spareBookDirectory = privateFolderIn(candidates.temporaryDirectory);
    return folders;
}

bool canWriteInto(const std::filesystem::path& directory) {
    return folderFault(directory).empty();
}

std::string folderFault(const std::filesystem::path& directory) {
    if (directory.empty())
        return "is not a folder name";
    std::error_code ec;
    // The creation error is kept only for the message. The status check below decides whether the
    // folder is usable.
    std::filesystem::create_directories(directory, ec);
    std::error_code statusError;  // a folder that cannot be looked at counts as missing
    const auto status = std::filesystem::status(directory, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return "is a file, not a folder";
    if (!std::filesystem::is_directory(status)) {
        return "cannot be created" +
               (ec ? ": " + ec.message() : std::string(": a part of it is not a folder"));
    }
    if (!canCreateFileIn(directory))
        return "cannot be written";
    return {};
}

std::filesystem::path privateFolderIn(const std::filesystem::path& base) {
    if (!base.is_absolute())
        return {};
    // Example: base /tmp with effective user id 1000 gives /tmp/pelnoria-1000.
    return base / ("pelnoria-" + std::to_string(::geteuid()));
}

bool makePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        return false;
    // EEXIST is accepted at first because whatever already sits at the path is checked below,
    // through a descriptor opened without following links.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Whether just made or found: only a real folder of ours is used, and it is
    // closed to everyone else before anything goes into it.
    const Descriptor folderFd{
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folderFd.fd < 0)
        return false;
    struct stat info {};
    // fstat on the open descriptor checks the same object that was opened. Group and other bits
    // are cleared only when some are set, and a failing fchmod rejects the folder.
    const bool ours = ::fstat(folderFd.fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                      info.st_uid == ::geteuid() &&
                      ((info.st_mode & 077) == 0 || ::fchmod(folderFd.fd, 0700) == 0);
    return ours && canCreateFileIn(folder);
}

}  // namespace pel
