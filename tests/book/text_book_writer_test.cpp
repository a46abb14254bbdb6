// The two text formats: the GBK file as the program has always written it, and its UTF-8 twin.
#include <gtest/gtest.h>
#include <unistd.h>

#include "book/text_book_writer.h"
#include "book_test_support.h"
#include "support/app_fixture.h"
#include "text/encoding.h"
#include "text/iconv_convert.h"

namespace pel {
namespace {

using testing::detailsOf;
using testing::folderEntries;
using testing::readWholeFile;
using testing::writeBook;

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        bool valid = false;
        const std::size_t step = detail::utf8Step(bytes, valid);
        if (!valid)
            return false;
        bytes.remove_prefix(step);
    }
    return true;
}

TEST(BookFormatName, ReadsTheThreeNamesAndNothingElse) {
    EXPECT_EQ(parseBookFormat("txt"), BookFormat::GbkText);
    EXPECT_EQ(parseBookFormat("utf8"), BookFormat::Utf8Text);
    EXPECT_EQ(parseBookFormat("epub"), BookFormat::Epub);
    for (const char* wrong : {"", "EPUB", "utf-8", "pdf", "txt "})
        EXPECT_EQ(parseBookFormat(wrong), std::nullopt) << wrong;
    for (BookFormat format : {BookFormat::GbkText, BookFormat::Utf8Text, BookFormat::Epub})
        EXPECT_EQ(parseBookFormat(bookFormatName(format)), format);
    EXPECT_EQ(bookFileExtension(BookFormat::Utf8Text), ".txt");
    EXPECT_EQ(bookFileExtension(BookFormat::Epub), ".epub");
}

// Every demo book: the GBK file is the records joined, byte for byte; the UTF-8 file decodes
// as UTF-8 and, back in GBK with CR LF, is that same file.
TEST(TextBookWriter, GbkIsTheJoinedRecordsAndUtf8IsItsTwin) {
    const std::filesystem::path dir = testing::makeTempDirectory("book-text");
    for (const demo::DemoBook& book : demo::catalogue()) {
        const std::filesystem::path gbkPath = dir / (book.id + "-gbk.txt");
        const std::filesystem::path utf8Path = dir / (book.id + "-utf8.txt");
        ASSERT_TRUE(writeBook(BookFormat::GbkText, gbkPath, detailsOf(book), book.chapters).ok);
        ASSERT_TRUE(writeBook(BookFormat::Utf8Text, utf8Path, detailsOf(book), book.chapters).ok);
        const std::string gbkFile = readWholeFile(gbkPath);
        const std::string utf8File = readWholeFile(utf8Path);
        EXPECT_TRUE(gbkFile == demo::expectedBookFile(book)) << book.id;

        EXPECT_TRUE(isValidUtf8(utf8File)) << book.id;
        EXPECT_EQ(utf8File.find('\r'), std::string::npos) << book.id;
        std::string withCrLf;  // byte by byte: the GBK-aware replace would misread UTF-8
        for (const char c : utf8File)
            withCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_TRUE(utf8ToGbk(withCrLf) == gbkFile) << book.id;
    }
}

TEST(TextBookWriter, Utf8TurnsEveryLineEndIntoLf) {
    EXPECT_EQ(utf8WithLfLineEnds(gbk("甲\r\n乙\r丙\n丁\r\n\r\n")), "甲\n乙\n丙\n丁\n\n");
}

// A failed write or rename leaves the earlier book and no temporary file, and says so.
TEST(TextBookWriter, AFailedSaveKeepsTheEarlierBookAndSaysWhatFailed) {
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    struct Case {
        const char* what;
        FileCalls calls;
    } cases[] = {
        {"write", {[](int, const char*, std::size_t) -> long { return -1; }, {}, {}}},
        {"sync", {{}, [](int) { return -1; }, {}}},
        {"rename", {{}, {}, [](const char*, const char*) { return -1; }}},
    };
    for (BookFormat format : {BookFormat::GbkText, BookFormat::Utf8Text, BookFormat::Epub}) {
        for (Case& c : cases) {
            const std::filesystem::path dir = testing::makeTempDirectory("book-fail");
            const std::filesystem::path target = dir / "book";
            ASSERT_TRUE(writeWholeFile(target, "earlier"));
            const BookSaveResult result =
                writeBook(format, target, detailsOf(book), book.chapters, c.calls);
            EXPECT_FALSE(result.ok) << c.what << " " << bookFormatName(format);
            EXPECT_FALSE(result.failure.empty()) << c.what;
            EXPECT_EQ(readWholeFile(target), "earlier") << c.what << " " << bookFormatName(format);
            EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"book"}) << c.what;
        }
    }
}

// A long book goes to disk in blocks, not a write for each chapter, and the blocks are the
// book byte for byte.
TEST(TextBookWriter, ALongBookIsWrittenInBlocks) {
    const std::filesystem::path dir = testing::makeTempDirectory("book-blocks");
    int writes = 0;
    FileCalls counting;
    counting.write = [&writes](int fd, const char* data, std::size_t size) {
        ++writes;
        return static_cast<long>(::write(fd, data, size));
    };
    TextBookWriter writer(TextBookWriter::Encoding::Gbk, dir / "book.txt", counting);
    ASSERT_TRUE(writer.begin({}));
    std::string expected;
    constexpr int kChapters = 3000;
    for (int i = 1; i <= kChapters; ++i) {
        const Text title = gbk("第") + decimal(i) + gbk("章");
        const Text text = std::string(600, 'x') + "\r\n" + gbk("完");
        ASSERT_TRUE(writer.addChapter(title, text));
        expected += title + "\r\n" + text + "\r\n";
    }
    ASSERT_TRUE(writer.finish().ok);
    EXPECT_TRUE(readWholeFile(dir / "book.txt") == expected);
    // 1.8 MB: 28 blocks of 64 KiB; it was a write for each of the 3,000 chapters.
    EXPECT_LE(writes, static_cast<int>(expected.size() / (64 << 10)) + 2);
    EXPECT_GT(writes, 1);  // a block at a time, not the book gathered whole
}

// No new file beside the target, or a folder at its name: begin says so, and so does finish.
TEST(TextBookWriter, ABookThatCannotBeWrittenSaysSoFromTheStart) {
    const std::filesystem::path dir = testing::makeTempDirectory("book-begin");
    std::filesystem::create_directory(dir / "folder");
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    for (BookFormat format : {BookFormat::GbkText, BookFormat::Utf8Text, BookFormat::Epub}) {
        for (const std::filesystem::path& target : {dir / "missing" / "book", dir / "folder"}) {
            std::unique_ptr<BookWriter> writer = makeBookWriter(format, target);
            EXPECT_FALSE(writer->begin(detailsOf(book))) << target;
            EXPECT_FALSE(writer->addChapter(book.chapters[0].title, book.chapters[0].body));
            const BookSaveResult result = writer->finish();
            EXPECT_FALSE(result.ok) << target;
            EXPECT_FALSE(result.failure.empty()) << target;
        }
        EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"folder"});
    }
}

// A save given up half way (the program closing, say) leaves nothing behind.
TEST(TextBookWriter, AnUnfinishedSaveLeavesNothing) {
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    for (BookFormat format : {BookFormat::GbkText, BookFormat::Utf8Text, BookFormat::Epub}) {
        const std::filesystem::path dir = testing::makeTempDirectory("book-unfinished");
        {
            std::unique_ptr<BookWriter> writer = makeBookWriter(format, dir / "book");
            writer->begin(detailsOf(book));
            writer->addChapter(book.chapters[0].title, book.chapters[0].body);
        }
        EXPECT_TRUE(folderEntries(dir).empty()) << bookFormatName(format);
    }
}

}  // namespace
}  // namespace pel
