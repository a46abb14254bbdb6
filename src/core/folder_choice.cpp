#include "core/folder_choice.h"

#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace pel {

Folders chooseFolders(const FolderCandidates& candidates, const WritableProbe& writable) {
    Folders folders;
    if (writable(candidates.programDirectory)) {
        folders.pageDirectory = candidates.programDirectory;
        folders.bookDirectory = candidates.programDirectory;
    } else {
        folders.pageDirectory = candidates.cacheHome / "Pelnoria";
        folders.bookDirectory = candidates.downloadFolder / "Pelnoria";
    }
    if (!candidates.bookDirectory.empty())
        folders.bookDirectory = candidates.bookDirectory;
    return folders;
}

namespace {

// Creates and removes a file of a name no other file has, so that two copies starting at
// once do not meet.
bool canCreateFileIn(const std::filesystem::path& directory) {
    std::random_device random;
    const std::filesystem::path probe =
        directory / (".pelnoria-write-test-" + std::to_string(random()));
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        written = static_cast<bool>(out);
    }
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return written;
}

}  // namespace

bool canWriteInto(const std::filesystem::path& directory) {
    return folderFault(directory).empty();
}

std::string folderFault(const std::filesystem::path& directory) {
    if (directory.empty())
        return "is not a folder name";
    std::error_code ec;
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

}  // namespace pel
