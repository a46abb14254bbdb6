// The book as one text file: every chapter its title line, its text and a line end, in order.
// In GBK with CR LF line ends (the file the program has always written, byte for byte), or in
// UTF-8 with LF line ends for readers that garble GBK.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "book/book_writer.h"
#include "core/file_write.h"

namespace pel {

class TextBookWriter final : public BookWriter {
  public:
    enum class Encoding { Gbk, Utf8 };

    TextBookWriter(Encoding encoding, const std::filesystem::path& target, FileCalls calls = {});

    bool begin(const BookDetails& details) override;
    bool addChapter(const Text& title, const Text& text) override;
    BookSaveResult finish() override;

  private:
    // Chapters are gathered and written a block at a time: a write per chapter cost a system
    // call for each of a book's thousands of chapters.
    static constexpr std::size_t kWriteBlockBytes = std::size_t{64} << 10;

    bool append(const std::string& bytes);
    bool flush();

    Encoding encoding_;
    std::filesystem::path target_;
    FileCalls calls_;
    // Made by begin(): only then is a temporary file created beside the target.
    std::optional<ReplacingFile> file_;
    std::string pending_;  // chapters not yet written
    std::string failure_;
};

// The UTF-8 form of a GBK text with every line end (CR LF, or a CR or LF alone) turned into LF.
std::string utf8WithLfLineEnds(const Text& gbkText);

}  // namespace pel
