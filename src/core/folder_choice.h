// Where the program writes: the result page with its picture, and the books. A portable copy
// (its folder writable) keeps everything beside the program; an installed copy, whose folder
// it cannot write, uses the user's own folders instead; and when those cannot be written
// either (no home folder, ~/.cache a file, a read-only download folder), a folder of this
// user alone in the system's runtime or temporary folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pel {

struct FolderCandidates {
    std::filesystem::path programDirectory;
    std::filesystem::path cacheHome;           // the user's cache folder ($XDG_CACHE_HOME)
    std::filesystem::path downloadFolder;      // the user's download folder
    std::filesystem::path bookDirectory;       // set by the site file; empty: not set
    std::filesystem::path runtimeDirectory;    // $XDG_RUNTIME_DIR; empty when not set
    std::filesystem::path temporaryDirectory;  // $TMPDIR, else /tmp; empty: none
};

struct Folders {
    std::filesystem::path pageDirectory;  // the result page and its picture
    std::filesystem::path bookDirectory;  // the saved books; opened after a save
    // Where a book goes when the book folder cannot be written at the save: a private folder
    // in the temporary folder (not the runtime folder, which goes at logout). Made only then.
    std::filesystem::path spareBookDirectory;
};

// True when the program can create files in the folder (creating the folder if need be).
using WritableProbe = std::function<bool(const std::filesystem::path&)>;

// The page: the program directory when it is writable, else a "Pelnoria" folder in the cache
// folder when that is writable, else the private folder (see privateFolderIn) of the runtime
// folder, then of the temporary folder, the first that `makePrivate` makes; when none is,
// the cache folder's, so that the failure the program reports names the user's own folder.
// The books: the program directory when it is writable, else a "Pelnoria" folder in the
// download folder; a book folder set by the site file wins either way (the user asked for
// it). The book folder is not probed here: the save falls back to spareBookDirectory.
Folders chooseFolders(const FolderCandidates& candidates, const WritableProbe& writable,
                      const WritableProbe& makePrivate);

// The probe the program uses: creates the folder with its parents, then creates and removes
// a file in it. Permissions are not guessed from mode bits: root, read-only mounts and ACLs
// all answer the same way a write does.
bool canWriteInto(const std::filesystem::path& directory);

// What stops the program from keeping files in the folder, for a message ("is a file, not a
// folder", "cannot be created: Permission denied", "cannot be written"); empty when
// canWriteInto succeeds. Like it, it creates a missing folder.
std::string folderFault(const std::filesystem::path& directory);

// The folder of this user alone in a folder every user shares: <base>/pelnoria-<user id>.
// Empty when `base` is not absolute.
std::filesystem::path privateFolderIn(const std::filesystem::path& base);

// Makes `folder` (its parent must exist) with mode 0700, or accepts it when it is already a
// real folder (not a link) of this user that no one else can enter; then probes that files
// can be created in it. False for anything else: a folder someone else made, or a link,
// where another user could read or plant what is written.
bool makePrivateFolder(const std::filesystem::path& folder);

}  // namespace pel
