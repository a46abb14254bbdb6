// The documents inside an EPUB, as UTF-8 text: the package document with its metadata, the
// navigation document and its NCX twin for older readers, one XHTML document per chapter,
// the cover page, the drawn cover and the stylesheet. Pure text building, no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pel {

// Every text below is UTF-8 and not yet escaped.
struct EpubMetadata {
    std::string identifier;  // "urn:uuid:..."
    std::string title;       // never empty (the writer puts in a stand-in)
    std::string author;      // may be empty
    std::string introduction;
    std::string source;    // the book's address; may be empty
    std::string modified;  // "YYYY-MM-DDThh:mm:ssZ"
};

struct EpubChapterEntry {
    std::string href;   // relative to the package document, e.g. "text/part0001.xhtml#c1"
    std::string title;  // never empty
};

struct EpubCover {
    std::string href;  // e.g. "images/cover.jpg"
    std::string mediaType;
};

// The text escaped for XML element content and attribute values (& < > " '), with the
// characters XML 1.0 does not allow (controls other than tab and line ends) left out.
std::string xmlEscape(std::string_view utf8);
void appendXmlEscaped(std::string& out, std::string_view utf8);

// The paragraphs of a chapter's text: its lines, without the blanks around them (spaces,
// tabs, full-width spaces: the stylesheet indents instead), empty lines left out.
std::vector<std::string> paragraphLines(std::string_view utf8Text);

// The media type and file extension of a picture EPUB readers must show (JPEG, PNG, GIF),
// from its first bytes; nullopt for anything else.
std::optional<EpubCover> sniffCoverPicture(std::string_view bytes);

// A plain SVG cover with the title and the author, for a book whose site has no picture.
std::string drawnCoverSvg(std::string_view title, std::string_view author);

std::string epubContainerXml();
std::string epubStylesheet();
// The cover page, showing the picture at `pictureHref` (relative to the package document).
std::string epubCoverPage(std::string_view pictureHref, std::string_view title);
// One chapter as a section of a part page, with the given id: its title as heading, then every
// line of the text a paragraph (as paragraphLines gives them); with no lines, a paragraph
// saying the chapter is missing.
std::string epubChapterSection(std::string_view id, std::string_view title,
                               std::string_view utf8Text);
// A part page holding the given sections.
std::string epubPartPage(std::string_view bookTitle, std::string_view sections);
std::string epubNavDocument(std::string_view bookTitle,
                            const std::vector<EpubChapterEntry>& chapters);
std::string epubNcx(const EpubMetadata& meta, const std::vector<EpubChapterEntry>& chapters);
// `parts` are the part pages' hrefs, in reading order.
std::string epubPackageDocument(const EpubMetadata& meta, const EpubCover& cover,
                                const std::vector<std::string>& parts);

// What the page of a chapter that could not be fetched says.
inline constexpr std::string_view kMissingChapterText = "（本章内容未能下载）";

}  // namespace pel
