// The EPUB: what epubcheck says of it, what a reader gets back out of it, its details and its
// cover.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "book/book_identifier.h"
#include "book/epub_documents.h"
#include "book/text_book_writer.h"
#include "book_test_support.h"
#include "core/no_cover_image.h"
#include "demo/demo_page_parts.h"
#include "support/app_fixture.h"
#include "text/encoding.h"

namespace pel {
namespace {

using testing::detailsOf;
using testing::findEntry;
using testing::readWholeFile;
using testing::readZip;
using testing::writeBook;
using testing::ZipEntry;

// Debian's epubcheck is the jar itself; it is run through java, as binfmt_misc may be absent.
constexpr const char* kEpubcheck = "/usr/bin/epubcheck";
constexpr const char* kJava = "/usr/bin/java";

// Status stays -1 when the pipe cannot be opened or the process ends without exiting normally.
struct CheckOutcome {
    int status = -1;
    std::string output;
};

CheckOutcome runEpubcheck(const std::filesystem::path& book) {
    CheckOutcome outcome;
    // Standard error is merged into the captured output so epubcheck's messages appear in failure
    // reports; the path is single-quoted so spaces in it survive the shell.
    const std::string command =
        std::string(kJava) + " -jar " + kEpubcheck + " '" + book.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    char buffer[4096];
    std::size_t got;
    // Reads until end of stream, so output of any length is kept.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // A normal exit gives its exit code; a process killed by a signal gives -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// epubcheck finds no error and no warning in the book.
void expectCleanEpub(const std::filesystem::path& book) {
    // Three separate checks: exit status 0, the success summary in the output, and no warning
    // line, because warnings alone need not make the exit status non-zero.
    const CheckOutcome outcome = runEpubcheck(book);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("No errors or warnings detected"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("WARNING"), std::string::npos) << outcome.output;
}

class EpubCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // The jar only has to be readable because java runs it; java itself must be executable.
        // Either one missing skips the test instead of failing it.
        if (::access(kEpubcheck, R_OK) != 0 || ::access(kJava, X_OK) != 0)
            GTEST_SKIP() << kEpubcheck << " or " << kJava
                         << " is not installed (Debian packages epubcheck, default-jre-headless)";
        // Each test gets its own temporary folder.
        dir_ = testing::makeTempDirectory("epubcheck");
    }

    std::filesystem::path write(const BookDetails& details,
                                const std::vector<demo::DemoChapter>& chapters) {
        // Every call in a test writes the same path, so a test checks one book at a time.
        const std::filesystem::path path = dir_ / "book.epub";
        const BookSaveResult result = writeBook(BookFormat::Epub, path, details, chapters);
        // EXPECT rather than ASSERT: the path is still returned so epubcheck can report on
        // whatever was written.
        EXPECT_TRUE(result.ok) << result.failure;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(EpubCheck, ADemoBookWithItsCover) {
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    BookDetails details = detailsOf(book);
    // A real picture cover, so the manifest carries an image and not a drawn cover.
    details.cover = demo::coverPicture(7);
    expectCleanEpub(write(details, book.chapters));
}

TEST_F(EpubCheck, TheTwoThousandChapterBook) {
    const demo::DemoBook& book = demo::bookByRole("long");
    // Guards that the long demo book really is long before checking it.
    ASSERT_GE(book.chapters.size(), 2000u);
    expectCleanEpub(write(detailsOf(book), book.chapters));
}

TEST_F(EpubCheck, ABookWithoutCoverOrIntroductionGetsADrawnCover) {
    const demo::DemoBook& book = demo::bookByRole("nocover");
    BookDetails details = detailsOf(book);
    // The missing-cover image together with an empty introduction must lead to a drawn SVG cover,
    // with no JPEG entry.
    details.cover = noCoverImage();  // what the result slot holds for a missing cover
    details.introduction.clear();
    const std::filesystem::path path = write(details, book.chapters);
    expectCleanEpub(path);
    const std::vector<ZipEntry> entries = readZip(path);
    ASSERT_NE(findEntry(entries, "images/cover.svg"), nullptr);
    EXPECT_EQ(findEntry(entries, "images/cover.jpg"), nullptr);
    // The drawn cover shows the book name in UTF-8.
    EXPECT_NE(findEntry(entries, "images/cover.svg")->bytes.find(gbkToUtf8(book.name)),
              std::string::npos);
}

TEST_F(EpubCheck, AnEmptyChapterStaysAChapterThatSaysItIsMissing) {
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    std::vector<demo::DemoChapter> chapters = book.chapters;
    // Clears the second chapter's body; chapters are numbered from 1, so its section id is c2.
    chapters[1].body.clear();
    const std::filesystem::path path = write(detailsOf(book), chapters);
    expectCleanEpub(path);
    const std::vector<ZipEntry> entries = readZip(path);
    const ZipEntry* page = findEntry(entries, "text/part0001.xhtml");
    ASSERT_NE(page, nullptr);
    const std::size_t section = page->bytes.find("id=\"c2\"");
    ASSERT_NE(section, std::string::npos);
    // Cuts from the section's id to its closing tag so the checks below look only at that chapter.
    const std::string chapter =
        page->bytes.substr(section, page->bytes.find("</section>", section) - section);
    EXPECT_NE(chapter.find(gbkToUtf8(chapters[1].title)), std::string::npos);
    // The empty chapter keeps its title and gains the missing-chapter text instead of vanishing.
    EXPECT_NE(chapter.find(std::string(kMissingChapterText)), std::string::npos);
    // The navigation document still links to the empty chapter's anchor.
    EXPECT_NE(findEntry(entries, "nav.xhtml")->bytes.find("text/part0001.xhtml#c2"),
              std::string::npos);
}

// Markup characters in every text the book carries come out escaped wherever they appear,
// and the book stays valid.
TEST_F(EpubCheck, MarkupInTheTextsIsEscapedEverywhere) {
    // The title holds all five markup characters; the expected form escapes the apostrophe as a
    // numeric reference.
    const std::string title = "甲&乙<丙>\"丁'";
    const std::string escaped = "甲&amp;乙&lt;丙&gt;&quot;丁&#39;";
    BookDetails details = detailsOf(demo::bookByRole("everywhere"));
    details.title = gbk(title);
    details.author = gbk(title);
    details.introduction = gbk(title);
    // An address with an ampersand and angle brackets, which must be escaped in the package
    // document.
    details.bookUrl = "http://127.0.0.1/book?a=1&b=<2>";
    // The body has CR LF line ends, ideographic-space indentation and text that looks like a tag.
    const std::vector<demo::DemoChapter> chapters = {
        {gbk(title), gbk(title + "\r\n　　<b>不是标签</b>\r\n")},
    };
    const std::filesystem::path path = write(details, chapters);
    expectCleanEpub(path);
    const std::vector<ZipEntry> entries = readZip(path);
    // Each document that shows the title must hold its escaped form and neither raw sequence.
    for (const char* name : {"content.opf", "toc.ncx", "nav.xhtml", "cover.xhtml",
                             "images/cover.svg", "text/part0001.xhtml"}) {
        const ZipEntry* entry = findEntry(entries, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_NE(entry->bytes.find(escaped), std::string::npos) << name;
        EXPECT_EQ(entry->bytes.find("&乙"), std::string::npos) << name;
        EXPECT_EQ(entry->bytes.find("<丙"), std::string::npos) << name;
    }
    EXPECT_NE(findEntry(entries, "content.opf")->bytes.find("book?a=1&amp;b=&lt;2&gt;"),
              std::string::npos);
    // Tag-like chapter text arrives as escaped text, not as markup.
    EXPECT_NE(findEntry(entries, "text/part0001.xhtml")->bytes.find("&lt;b&gt;不是标签"),
              std::string::npos);
}

// Byte by byte: the GBK-aware text routines would misread UTF-8.
std::string unescape(const std::string& text) {
    // A single left-to-right pass, so an escaped entity is not unescaped twice: "&amp;lt;" matches
    // "&amp;" at its start, gives "&", then "lt;" is copied, leaving "&lt;".
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (text.compare(i, entity.size(), entity) == 0) {
                out += character;
                // One short of the entity length, because the loop increment moves past its last
                // character.
                i += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

// The part pages in spine order, from the package document.
std::vector<std::string> spinePages(const std::vector<ZipEntry>& entries) {
    const std::string& opf = findEntry(entries, "content.opf")->bytes;
    std::map<std::string, std::string> hrefs;
    // Maps manifest ids such as p1 to their hrefs; the pattern needs id to come before href.
    const std::regex item("<item id=\"(p\\d+)\" href=\"([^\"]+)\"");
    for (std::sregex_iterator it(opf.begin(), opf.end(), item), end; it != end; ++it)
        hrefs[(*it)[1]] = (*it)[2];
    std::vector<std::string> pages;
    const std::regex itemref("<itemref idref=\"(p\\d+)\"");
    // Spine order decides page order; an idref with no manifest item gives an empty name.
    for (std::sregex_iterator it(opf.begin(), opf.end(), itemref), end; it != end; ++it)
        pages.push_back(hrefs[(*it)[1]]);
    return pages;
}

// Unzipped and parsed, the chapters give the titles and lines of the UTF-8 text, in order.
TEST(EpubWriter, ItsChaptersReadBackAsTheUtf8TextsTitlesAndLines) {
    const std::filesystem::path dir = testing::makeTempDirectory("epub-roundtrip");
    // The GBK books are written both as EPUB and as UTF-8 text, and the two readings are compared.
    for (const char* role : {"everywhere", "spaced", "long"}) {
        const demo::DemoBook& book = demo::bookByRole(role);
        ASSERT_TRUE(writeBook(BookFormat::Epub, dir / "b.epub", detailsOf(book), book.chapters).ok);
        ASSERT_TRUE(
            writeBook(BookFormat::Utf8Text, dir / "b.txt", detailsOf(book), book.chapters).ok);

        // paragraphLines drops blank lines and trims surrounding blanks, matching what the EPUB
        // keeps as blocks.
        std::vector<std::string> fromText;  // every line with text, blanks around it dropped
        for (std::string& line : paragraphLines(readWholeFile(dir / "b.txt")))
            fromText.push_back(std::move(line));

        const std::vector<ZipEntry> entries = readZip(dir / "b.epub");
        const std::vector<std::string> pages = spinePages(entries);
        EXPECT_FALSE(pages.empty()) << role;
        std::vector<std::string> fromEpub;
        // Headings and paragraphs without nested markup; any markup characters in the text are
        // escaped, so [^<]* takes the whole block.
        const std::regex block("<(h2|p)>([^<]*)</(h2|p)>");
        for (const std::string& page : pages) {
            const ZipEntry* entry = findEntry(entries, page);
            ASSERT_NE(entry, nullptr) << page;
            for (std::sregex_iterator it(entry->bytes.begin(), entry->bytes.end(), block), end;
                 it != end; ++it)
                fromEpub.push_back(unescape((*it)[2]));
        }
        // Whole-sequence equality: order, count and content of every title and line.
        EXPECT_TRUE(fromEpub == fromText)
            << role << ": " << fromEpub.size() << " against " << fromText.size() << " lines";
    }
}

TEST(EpubWriter, MimetypeComesFirstStoredAndBare) {
    const std::filesystem::path path = testing::makeTempDirectory("epub-mimetype") / "b.epub";
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    ASSERT_TRUE(writeBook(BookFormat::Epub, path, detailsOf(book), book.chapters).ok);
    const std::string bytes = readWholeFile(path);
    // A local header with the name at offset 30, no extra field, the content right after.
    ASSERT_GT(bytes.size(), 58u);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    // Bytes 28 and 29 hold the extra field length, which must be zero so the name at 30 is
    // followed directly by the content.
    EXPECT_EQ(bytes.substr(28, 2), std::string("\0\0", 2));
    EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");
    const std::vector<ZipEntry> entries = readZip(path);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "mimetype");
    // The mimetype entry must be the first entry and uncompressed.
    EXPECT_TRUE(entries[0].stored);
}

TEST(EpubWriter, CarriesTheBooksDetails) {
    const std::filesystem::path path = testing::makeTempDirectory("epub-details") / "b.epub";
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    BookDetails details = detailsOf(book);
    // A fixed modification time makes the dcterms:modified value checkable.
    details.modified = std::chrono::system_clock::from_time_t(1700000000);
    ASSERT_TRUE(writeBook(BookFormat::Epub, path, details, book.chapters).ok);
    const std::vector<ZipEntry> entries = readZip(path);
    const std::string& opf = findEntry(entries, "content.opf")->bytes;
    for (const std::string& want : {
             "<dc:title>" + gbkToUtf8(book.name) + "</dc:title>",
             "<dc:creator>" + gbkToUtf8(book.author) + "</dc:creator>",
             std::string("<dc:language>zh</dc:language>"),
             "<dc:source>" + gbkToUtf8(details.bookUrl) + "</dc:source>",
             "<dc:identifier id=\"book-id\">" + bookIdentifier("3", details.bookUrl),
             std::string("<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z</meta>"),
         })
        EXPECT_NE(opf.find(want), std::string::npos) << want;
    ASSERT_FALSE(book.introduction.empty());
    // The description is the introduction in UTF-8 with LF line ends, then escaped.
    EXPECT_NE(opf.find("<dc:description>" + xmlEscape(utf8WithLfLineEnds(book.introduction)) +
                       "</dc:description>"),
              std::string::npos);
    // The NCX names the same book.
    EXPECT_NE(findEntry(entries, "toc.ncx")->bytes.find(bookIdentifier("3", details.bookUrl)),
              std::string::npos);
    // Every chapter is in the navigation document, in order.
    const std::string& nav = findEntry(entries, "nav.xhtml")->bytes;
    std::size_t at = 0;
    for (const demo::DemoChapter& chapter : book.chapters) {
        // Each search starts at the previous hit, so titles must appear in chapter order.
        at = nav.find(">" + gbkToUtf8(chapter.title) + "</a>", at);
        ASSERT_NE(at, std::string::npos) << gbkToUtf8(chapter.title);
    }
}

// The same book saved twice is the same book to a reader; another book or site is not.
TEST(EpubWriter, TheIdentifierComesFromTheSiteAndTheBookAddress) {
    // Python: uuid.uuid5(uuid.NAMESPACE_URL, "3\nhttp://127.0.0.1/book/1/")
    EXPECT_EQ(bookIdentifier("3", "http://127.0.0.1/book/1/"),
              "urn:uuid:83b99c72-131f-5499-b80a-43b72485e696");
    // Changing the site or the book address alone must change the identifier.
    EXPECT_NE(bookIdentifier("4", "http://127.0.0.1/book/1/"),
              bookIdentifier("3", "http://127.0.0.1/book/1/"));
    EXPECT_NE(bookIdentifier("3", "http://127.0.0.1/book/2/"),
              bookIdentifier("3", "http://127.0.0.1/book/1/"));

    const std::filesystem::path dir = testing::makeTempDirectory("epub-id");
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    std::string identifiers[2];
    for (int i = 0; i < 2; ++i) {
        BookDetails details = detailsOf(book);
        // The saves differ in modification time by one day, 86400 seconds, yet must share an
        // identifier.
        details.modified = std::chrono::system_clock::from_time_t(1700000000 + i * 86400);
        ASSERT_TRUE(writeBook(BookFormat::Epub, dir / "b.epub", details, book.chapters).ok);
        const std::string opf = findEntry(readZip(dir / "b.epub"), "content.opf")->bytes;
        std::smatch match;
        // Takes the text of the first dc:identifier element.
        ASSERT_TRUE(std::regex_search(opf, match, std::regex("<dc:identifier[^>]*>([^<]+)<")));
        identifiers[i] = match[1];
    }
    EXPECT_EQ(identifiers[0], identifiers[1]);
    EXPECT_EQ(identifiers[0], bookIdentifier("3", detailsOf(book).bookUrl));
}

// The cover keeps its own picture format; what no reader must show becomes a drawn cover.
TEST(EpubWriter, TheCoverIsStoredAsWhatItIs) {
    const std::filesystem::path dir = testing::makeTempDirectory("epub-cover");
    const Bytes png = demo::coverPicture(3);
    // Shares only the first three bytes of noCoverImage(), yet must be kept as a JPEG, while the
    // whole noCoverImage() becomes a drawn cover.
    const Bytes jpeg = noCoverImage().substr(0, 3) + "jpeg bytes";
    struct Case {
        Bytes cover;
        const char* entry;
        const char* mediaType;
    } const cases[] = {
        {png, "images/cover.png", "image/png"},
        {jpeg, "images/cover.jpg", "image/jpeg"},
        {"GIF89a...", "images/cover.gif", "image/gif"},
        {"<html>not found</html>", "images/cover.svg", "image/svg+xml"},
        {"", "images/cover.svg", "image/svg+xml"},
        {noCoverImage(), "images/cover.svg", "image/svg+xml"},
    };
    const demo::DemoBook& book = demo::bookByRole("everywhere");
    for (const Case& c : cases) {
        BookDetails details = detailsOf(book);
        details.cover = c.cover;
        ASSERT_TRUE(writeBook(BookFormat::Epub, dir / "b.epub", details, book.chapters).ok);
        const std::vector<ZipEntry> entries = readZip(dir / "b.epub");
        const ZipEntry* picture = findEntry(entries, c.entry);
        ASSERT_NE(picture, nullptr) << c.entry;
        // The drawn SVG does not match the input bytes, so only real pictures are compared byte
        // for byte.
        if (std::string(c.entry) != "images/cover.svg") {
            EXPECT_TRUE(picture->bytes == c.cover) << c.entry;
        }
        // The manifest item must carry the matching media type and the cover-image property.
        const std::string item = std::string("href=\"") + c.entry + "\" media-type=\"" +
                                 c.mediaType + "\" properties=\"cover-image\"";
        EXPECT_NE(findEntry(entries, "content.opf")->bytes.find(item), std::string::npos) << item;
    }
}

TEST(EpubDocuments, ParagraphsAreTheLinesWithTextWithoutTheBlanksAroundThem) {
    // Leading and trailing ideographic spaces, spaces and tabs are trimmed, inner spaces stay, and
    // lines that are blank after trimming are dropped; CR LF and LF both end lines.
    EXPECT_EQ(paragraphLines("　　甲乙\r\n\r\n  丙 丁\t\n　\n戊"),
              (std::vector<std::string>{"甲乙", "丙 丁", "戊"}));
    EXPECT_TRUE(paragraphLines("").empty());
    // Control characters are dropped except tab, and the ampersand is escaped.
    EXPECT_EQ(xmlEscape("a\x01\x1f\tb&"), "a\tb&amp;");
}

}  // namespace
}  // namespace pel
