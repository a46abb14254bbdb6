/*
 * EpubWriter streams a book into an EPUB archive in three calls: begin() settles the metadata,
 * checks the target, creates two hidden files beside it and opens the libzip archive with its
 * fixed first entries. addChapter() gathers chapter sections into pendingSections_ and, once they
 * pass kPartBytes, writes them as one part page to the staging file, registering that byte range
 * as an archive entry. finish() stages the last part, adds the cover, navigation and package
 * documents, lets zip_close write the archive, then syncs it and renames it over the target. The
 * first failure is kept in failure_, and every later step then does nothing.
 */
#include "book/epub_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "book/book_identifier.h"
#include "book/text_book_writer.h"
#include "core/no_cover_image.h"
#include "text/encoding.h"

namespace pel {

namespace {

// The fastest deflate level keeps the save quick and still halves the text.
constexpr zip_uint32_t kChapterCompressionLevel = 1;
// A part is staged once its chapters reach this size.
constexpr std::size_t kPartBytes = 100 * 1024;

// A bare file name such as "book.epub" has an empty parent, so "." is used and the temporary files
// and the folder sync both work in the current directory.
std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Creates a new file with a name of its own in the folder, hidden by its leading dot; -1 and
// errno when none could be made.
int createUniqueFile(const std::filesystem::path& folder, const TemporaryName& shape,
                     std::filesystem::path& path) {
    std::random_device random;
    // Only a name clash (EEXIST) tries again; any other error returns at once, and sixteen clashes
    // in a row give -1 with errno still EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char digits[17];
        // Two random 32-bit values as sixteen hex digits; the buffer holds the sixteen plus the
        // terminator.
        std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        path = folder / (std::string(shape.prefix) + digits + std::string(shape.suffix));
        // O_EXCL makes the call fail rather than open a file that already exists, so the path is
        // always a file made here.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::string errnoText() {
    return std::strerror(errno);
}

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return out;
}

// Number 1 gives "text/part0001.xhtml"; from 10000 on the name just gets more digits.
std::string partHref(std::size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "text/part%04zu.xhtml", number);
    return name;
}

std::string zipFailure(zip_t* archive) {
    return zip_strerror(archive);
}

}  // namespace

void EpubWriter::ZipDiscard::operator()(zip* archive) const {
    zip_discard(archive);
}

EpubWriter::EpubWriter(const std::filesystem::path& target, FileCalls calls)
    : target_(target), calls_(std::move(calls)) {}

// The archive is discarded without being written before its file is unlinked; after a successful
// rename archivePath_ is empty, so the finished book is not removed.
EpubWriter::~EpubWriter() {
    archive_.reset();
    removeTemporaryFiles();
}

bool EpubWriter::fail(std::string what) {
    if (failure_.empty())
        failure_ = std::move(what);
    return false;
}

// Each descriptor and path is reset once handled, so a second call does nothing.
void EpubWriter::removeTemporaryFiles() {
    if (stagingFd_ >= 0) {
        ::close(stagingFd_);
        stagingFd_ = -1;
    }
    if (archiveMarkFd_ >= 0) {
        ::close(archiveMarkFd_);
        archiveMarkFd_ = -1;
    }
    if (!staging_.empty())
        ::unlink(staging_.c_str());
    staging_.clear();
    if (!archivePath_.empty())
        ::unlink(archivePath_.c_str());
    archivePath_.clear();
}

bool EpubWriter::begin(const BookDetails& details) {
    // Set before anything can fail, so a chapter after a failed begin returns false with begin's
    // own message.
    begun_ = true;
    static const std::string kUnnamed = "未命名";
    meta_.identifier = bookIdentifier(details.site, details.bookUrl);
    meta_.title = gbkToUtf8(details.title);
    if (paragraphLines(meta_.title).empty())
        meta_.title = kUnnamed;
    meta_.author = gbkToUtf8(details.author);
    meta_.introduction = utf8WithLfLineEnds(details.introduction);
    meta_.source = gbkToUtf8(details.bookUrl);
    meta_.modified = utcTimestamp(details.modified);
    // The placeholder picture the program shows for a missing cover is no cover of the book.
    if (details.cover != noCoverImage())
        cover_ = details.cover;

    // Only a regular file is ever replaced; a book written again keeps its permissions.
    struct stat existing {};
    // An existing target must be a regular file and lends its permission bits; ENOENT means a new
    // book, whose mode comes from the created file below.
    if (::stat(target_.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return fail(target_.string() + " is not a regular file");
        mode_ = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail("cannot look at " + target_.string() + ": " + errnoText());
    }

    const std::filesystem::path folder = folderOf(target_);
    const int archiveFd = createUniqueFile(folder, kEpubArchiveTemporary, archivePath_);
    if (archiveFd < 0) {
        archivePath_.clear();
        return fail("cannot create a new file in " + folder.string() + ": " + errnoText());
    }
    // Created 0666 less the umask: the permissions a new book gets.
    struct stat created {};
    // A zero st_mode means stat found no target, since the struct was zeroed.
    if (!existing.st_mode && ::fstat(archiveFd, &created) == 0)
        mode_ = created.st_mode & 07777;
    // Kept open to the end, so that the file counts as in use however long the download takes.
    archiveMarkFd_ = archiveFd;
    markInUse(archiveMarkFd_);
    stagingFd_ = createUniqueFile(folder, kEpubStagingTemporary, staging_);
    if (stagingFd_ < 0) {
        staging_.clear();
        return fail("cannot create a new file in " + folder.string() + ": " + errnoText());
    }
    markInUse(stagingFd_);

    int error = 0;
    // ZIP_TRUNCATE because createUniqueFile has already made the file, empty.
    archive_.reset(zip_open(archivePath_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive_) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        fail(std::string("cannot start the archive: ") + zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return false;
    }
    // The first entry, stored: readers find the format from its fixed place in the file.
    return addDocument("mimetype", "application/epub+zip", false) &&
           addDocument("META-INF/container.xml", epubContainerXml()) &&
           addDocument("style.css", epubStylesheet());
}

bool EpubWriter::addDocument(const std::string& name, std::string bytes, bool compressed) {
    if (!failure_.empty())
        return false;
    // zip_source_buffer is told not to free the bytes, so they must stay in documents_ until
    // zip_close has read them.
    const std::string& kept = documents_.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive_.get(), kept.data(), kept.size(), 0);
    if (source == nullptr)
        return fail("cannot add " + name + ": " + zipFailure(archive_.get()));
    const zip_int64_t index =
        zip_file_add(archive_.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // A source that zip_file_add refused still belongs to the caller.
        zip_source_free(source);
        return fail("cannot add " + name + ": " + zipFailure(archive_.get()));
    }
    // Uncompressed entries are the mimetype and the cover picture.
    if (!compressed && zip_set_file_compression(archive_.get(), static_cast<zip_uint64_t>(index),
                                                ZIP_CM_STORE, 0) != 0)
        return fail("cannot store " + name + ": " + zipFailure(archive_.get()));
    return true;
}

bool EpubWriter::addStaged(const std::string& name, const std::string& bytes) {
    // The entry reads exactly bytes.size() bytes from this offset when the archive is written, so
    // earlier parts of the staging file must never change.
    const zip_uint64_t start = stagingSize_;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const long written = calls_.write ? calls_.write(stagingFd_, rest.data(), rest.size())
                                          : ::write(stagingFd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too, so a device that takes nothing cannot
        // loop forever.
        if (written <= 0)
            return fail("cannot write beside " + target_.string() + " (is the disk full?)");
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Grows only after the whole part is written, keeping the next part's offset right.
    stagingSize_ += bytes.size();
    zip_source_t* source = zip_source_file(archive_.get(), staging_.c_str(), start,
                                           static_cast<zip_int64_t>(bytes.size()));
    if (source == nullptr)
        return fail("cannot add " + name + ": " + zipFailure(archive_.get()));
    const zip_int64_t index = zip_file_add(archive_.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail("cannot add " + name + ": " + zipFailure(archive_.get()));
    }
    if (zip_set_file_compression(archive_.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 kChapterCompressionLevel) != 0)
        return fail("cannot compress " + name + ": " + zipFailure(archive_.get()));
    return true;
}

std::string EpubWriter::nextPartHref() const {
    // The href of the part still being gathered, e.g. part0003 after two parts are staged;
    // addChapter links to it before it exists.
    return partHref(parts_.size() + 1);
}

bool EpubWriter::flushPart() {
    // Nothing to stage, or failed already: the result just reports whether there is no failure.
    if (pendingSections_.empty() || !failure_.empty())
        return failure_.empty();
    const std::string href = nextPartHref();
    if (!addStaged(href, epubPartPage(meta_.title, pendingSections_)))
        return false;
    parts_.push_back(href);
    // Swapping with an empty string gives the memory back, not just the length.
    std::string().swap(pendingSections_);
    return true;
}

bool EpubWriter::addChapter(const Text& title, const Text& text) {
    if (!begun_)
        fail("a chapter came before the book was begun");
    if (!failure_.empty())
        return false;
    // The third chapter, with no part staged yet, gets id "c3" and href "text/part0001.xhtml#c3".
    const std::size_t number = chapters_.size() + 1;
    const std::string id = "c" + std::to_string(number);
    EpubChapterEntry entry{nextPartHref() + "#" + id, gbkToUtf8(title)};
    // The heading shows the title as it is; the lists need a text to click.
    const std::string heading = entry.title;
    // A title of blanks alone keeps its own text as the heading, while the navigation lists get
    // "第N章"; an empty title uses "第N章" for both.
    if (paragraphLines(entry.title).empty())
        entry.title = "第" + std::to_string(number) + "章";
    pendingSections_ +=
        epubChapterSection(id, heading.empty() ? entry.title : heading, gbkToUtf8(text));
    chapters_.push_back(std::move(entry));
    // A part is staged once the gathered sections reach kPartBytes, so a part can overshoot by its
    // last chapter; the chapter stays listed even when staging fails.
    return pendingSections_.size() < kPartBytes || flushPart();
}

bool EpubWriter::placeArchive() {
    // Reopened only to set the mode and sync, so the data are on disk before the target name
    // points at them.
    const int fd = ::open(archivePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot reopen the new book: " + errnoText());
    ::fchmod(fd, mode_);
    const int synced = calls_.sync ? calls_.sync(fd) : ::fsync(fd);
    ::close(fd);
    if (synced != 0)
        return fail("cannot write " + target_.string() + " through to the disk");
    const int renamed = calls_.rename ? calls_.rename(archivePath_.c_str(), target_.c_str())
                                      : std::rename(archivePath_.c_str(), target_.c_str());
    if (renamed != 0)
        return fail("cannot put the new book at " + target_.string() + ": " + errnoText());
    // Cleared at once so removeTemporaryFiles cannot unlink the book now at the target.
    archivePath_.clear();
    // Syncing the folder makes the rename itself last; a failure there is ignored.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

BookSaveResult EpubWriter::finish() {
    if (!begun_)
        fail("the book was never begun");
    // Its result is read through failure_ just below.
    flushPart();
    if (failure_.empty()) {
        EpubCover cover;
        // Empty or unrecognised cover bytes fall back to the drawn SVG cover.
        if (const std::optional<EpubCover> picture = sniffCoverPicture(cover_)) {
            cover = *picture;
            addDocument(cover.href, std::move(cover_), false);
        } else {
            cover = {"images/cover.svg", "image/svg+xml"};
            addDocument(cover.href, drawnCoverSvg(meta_.title, meta_.author));
        }
        // The chain stops at the first document that fails; the reason is in failure_.
        addDocument("cover.xhtml", epubCoverPage(cover.href, meta_.title)) &&
            addDocument("nav.xhtml", epubNavDocument(meta_.title, chapters_)) &&
            addDocument("toc.ncx", epubNcx(meta_, chapters_)) &&
            addDocument("content.opf", epubPackageDocument(meta_, cover, parts_));
    }
    if (failure_.empty()) {
        // zip_close frees the archive only when it succeeds.
        zip_t* archive = archive_.release();
        if (zip_close(archive) != 0) {
            fail("cannot write the book: " + zipFailure(archive));
            archive_.reset(archive);
        }
    }
    archive_.reset();
    // Cleared only now, because zip_close read these bytes while writing the archive.
    documents_.clear();
    if (failure_.empty())
        placeArchive();
    removeTemporaryFiles();
    if (!failure_.empty())
        return {false, failure_};
    return {true, {}};
}

}  // namespace pel
