// The book as an EPUB 3 (with an NCX for older readers), written with libzip.
//
// Chapters stream: they are gathered into part pages of about 100 KiB (small enough for every
// reader to open quickly, few enough that the archive is written fast), and each part is
// appended to a staging file beside the target once full; the archive takes the parts from
// there when it is written, so the book is never held in memory. finish() adds the cover, the
// navigation and the package document; libzip then writes the archive to a temporary file beside
// the target, which is synced and renamed over the target only once it is whole.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "book/book_writer.h"
#include "book/epub_documents.h"
#include "core/file_write.h"

struct zip;

namespace pel {

// The temporary files the writer makes beside the target: the archive as libzip writes it, and
// the chapters' pages staged for it.
inline constexpr TemporaryName kEpubArchiveTemporary{".book-", 16, ".epub"};
inline constexpr TemporaryName kEpubStagingTemporary{".book-", 16, ".stage"};

class EpubWriter final : public BookWriter {
  public:
    explicit EpubWriter(const std::filesystem::path& target, FileCalls calls = {});
    ~EpubWriter() override;
    EpubWriter(const EpubWriter&) = delete;
    EpubWriter& operator=(const EpubWriter&) = delete;

    bool begin(const BookDetails& details) override;
    bool addChapter(const Text& title, const Text& text) override;
    BookSaveResult finish() override;

  private:
    struct ZipDiscard {
        void operator()(zip* archive) const;
    };

    // Adds bytes that stay in memory until the archive is written; false on failure.
    bool addDocument(const std::string& name, std::string bytes, bool compressed = true);
    bool addStaged(const std::string& name, const std::string& bytes);
    std::string nextPartHref() const;
    bool flushPart();
    bool placeArchive();
    // Keeps the first failure; false, for the caller to return.
    bool fail(std::string what);
    void removeTemporaryFiles();

    std::filesystem::path target_;
    FileCalls calls_;
    std::filesystem::path staging_;
    std::filesystem::path archivePath_;
    int stagingFd_ = -1;
    int archiveMarkFd_ = -1;  // held open while the book is written (see markInUse)
    unsigned long long stagingSize_ = 0;
    unsigned int mode_ = 0666;  // the permissions the book gets
    std::unique_ptr<zip, ZipDiscard> archive_;
    // Documents added from memory: libzip reads them only when the archive is written. A deque
    // never moves its elements, so the bytes stay where libzip was told they are.
    std::deque<std::string> documents_;
    EpubMetadata meta_;
    Bytes cover_;
    std::vector<EpubChapterEntry> chapters_;
    std::vector<std::string> parts_;  // the hrefs of the parts staged so far
    std::string pendingSections_;     // the chapters of the part being gathered
    std::string failure_;
    bool begun_ = false;
};

}  // namespace pel
