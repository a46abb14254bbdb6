#include "book/text_book_writer.h"

#include <utility>

#include "text/encoding.h"

namespace pel {

std::string utf8WithLfLineEnds(const Text& gbkText) {
    const std::string utf8 = gbkToUtf8(gbkText);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r') {
            out += utf8[i];
            continue;
        }
        out += '\n';
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
            ++i;
    }
    return out;
}

TextBookWriter::TextBookWriter(Encoding encoding, const std::filesystem::path& target,
                               FileCalls calls)
    : encoding_(encoding), target_(target), calls_(std::move(calls)) {}

bool TextBookWriter::begin(const BookDetails&) {
    file_.emplace(target_, calls_);
    if (!file_->ok())
        failure_ = "cannot create a new file in " + target_.parent_path().string();
    return failure_.empty();
}

bool TextBookWriter::append(const std::string& bytes) {
    if (!failure_.empty())
        return false;
    if (!file_) {
        failure_ = "a chapter came before the book was begun";
        return false;
    }
    pending_ += bytes;
    return pending_.size() < kWriteBlockBytes || flush();
}

bool TextBookWriter::flush() {
    if (!pending_.empty() && !file_->append(pending_))
        failure_ = "cannot write " + target_.string() + " (is the disk full?)";
    // The block's room is kept for the next one; a failed writer drops it all.
    pending_.clear();
    if (!failure_.empty())
        std::string().swap(pending_);
    return failure_.empty();
}

// A chapter is its title line, its text and a line end.
bool TextBookWriter::addChapter(const Text& title, const Text& text) {
    if (encoding_ == Encoding::Gbk)
        return append(title + "\r\n" + text + "\r\n");
    return append(utf8WithLfLineEnds(title) + "\n" + utf8WithLfLineEnds(text) + "\n");
}

BookSaveResult TextBookWriter::finish() {
    if (failure_.empty() && !file_)
        failure_ = "the book was never begun";
    if (failure_.empty() && file_)
        flush();
    if (!failure_.empty()) {
        file_.reset();
        return {false, failure_};
    }
    // The same book again: the file already holds it and stays as it is (no rewrite, no sync),
    // and the new copy is dropped.
    if (file_->matchesTarget()) {
        file_.reset();
        return {true, {}};
    }
    if (!file_->commit())
        return {false, "cannot complete " + target_.string() + " (sync or rename failed)"};
    return {true, {}};
}

}  // namespace pel
