/*
 * Builds the text of each document inside an EPUB: the container, stylesheet, cover picture name
 * or drawn SVG cover, cover page, chapter sections and part pages, navigation document, NCX and
 * package document. Everything is UTF-8 XML or XHTML. Book text goes through appendXmlEscaped,
 * which also drops control bytes that XML does not allow. Chapter text becomes one paragraph per
 * line that has more than blanks, and a chapter with none gets a placeholder. The container points
 * at content.opf, and the package manifest names nav.xhtml, toc.ncx, style.css and cover.xhtml, so
 * these fixed names tie the documents together.
 */
#include "book/epub_documents.h"

#include <algorithm>

namespace pel {

namespace {

// The epub namespace is declared here for the epub:type attributes used in chapter sections and
// the nav.
constexpr std::string_view kXhtmlStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE html>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
    "xml:lang=\"zh\" lang=\"zh\">\n";

// Only the title is escaped; the stylesheet href is written as given.
std::string xhtmlHead(std::string_view title, std::string_view stylesheetHref) {
    std::string out(kXhtmlStart);
    out += "<head>\n<title>" + xmlEscape(title) + "</title>\n";
    out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + std::string(stylesheetHref) +
           "\"/>\n</head>\n";
    return out;
}

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The text cut into characters (UTF-8 sequences).
std::vector<std::string_view> characters(std::string_view utf8) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < utf8.size();) {
        // A sequence cut short by the end of the text is kept as its remaining bytes, so the loop
        // never reads past the end.
        const std::size_t n =
            std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        out.push_back(utf8.substr(i, n));
        i += n;
    }
    return out;
}

// Lines of at most `width` columns (a wide character two, an ASCII one), at most maxLines of
// them; what does not fit ends the last line with an ellipsis.
std::vector<std::string> wrapColumns(std::string_view utf8, int width, int maxLines) {
    // Starts with one empty line so the result is never empty; drawnCoverSvg relies on this when
    // it takes front() of the author lines.
    std::vector<std::string> lines(1);
    int used = 0;
    bool cut = false;
    for (const std::string_view c : characters(utf8)) {
        // Any multi-byte sequence counts as two columns. Example with width 18: nine CJK
        // characters fill a line exactly, and the tenth opens a new line.
        const int columns = c.size() == 1 ? 1 : 2;
        if (used + columns > width) {
            // At the line limit the rest is dropped, and the last line gives up its final
            // character to make room for the ellipsis.
            if (static_cast<int>(lines.size()) == maxLines) {
                cut = true;
                break;
            }
            lines.emplace_back();
            used = 0;
        }
        lines.back() += c;
        used += columns;
    }
    if (cut) {
        std::vector<std::string_view> last = characters(lines.back());
        last.pop_back();
        std::string shortened;
        for (const std::string_view c : last)
            shortened += c;
        lines.back() = shortened + "…";
    }
    return lines;
}

}  // namespace

void appendXmlEscaped(std::string& out, std::string_view utf8) {
    // Runs of ordinary bytes go in whole; only the few special bytes are looked at one by one.
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        const char* entity = nullptr;
        switch (c) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&#39;";
                break;
            default:
                // Control bytes below 0x20 other than tab, LF and CR get an empty replacement.
                // Every other byte, multi-byte UTF-8 included, stays in the current run.
                if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    continue;
                entity = "";  // not allowed in XML: left out
        }
        // Writes the run up to the special byte, then its replacement; the next run starts after
        // it.
        out.append(utf8.substr(run, i - run));
        out += entity;
        run = i + 1;
    }
    out.append(utf8.substr(run));
}

std::string xmlEscape(std::string_view utf8) {
    std::string out;
    // Reserves an eighth more for entities; the string still grows if more is needed.
    out.reserve(utf8.size() + utf8.size() / 8);
    appendXmlEscaped(out, utf8);
    return out;
}

namespace {

// The line without the blanks around it: spaces, tabs and full-width spaces.
std::string_view trimBlanks(std::string_view line) {
    static constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
    // Repeats until neither kind of blank leads, so mixed runs such as a space, a full-width space
    // and a tab all go.
    for (bool trimmed = true; trimmed && !line.empty();) {
        trimmed = false;
        if (line.front() == ' ' || line.front() == '\t') {
            line.remove_prefix(1);
            trimmed = true;
        } else if (line.starts_with(kFullWidthSpace)) {
            line.remove_prefix(kFullWidthSpace.size());
            trimmed = true;
        }
    }
    for (bool trimmed = true; trimmed && !line.empty();) {
        trimmed = false;
        if (line.back() == ' ' || line.back() == '\t') {
            line.remove_suffix(1);
            trimmed = true;
        } else if (line.ends_with(kFullWidthSpace)) {
            line.remove_suffix(kFullWidthSpace.size());
            trimmed = true;
        }
    }
    return line;
}

// Calls `paragraph` with every line of the text that has more than blanks, trimmed.
template <typename Paragraph>
void forEachParagraph(std::string_view utf8Text, Paragraph&& paragraph) {
    std::size_t start = 0;
    // The <= lets an empty text, or one ending in a break, still visit its empty last line. CR LF
    // yields an empty piece between the two, which is skipped as blank.
    while (start <= utf8Text.size()) {
        std::size_t end = utf8Text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = utf8Text.size();
        const std::string_view line = trimBlanks(utf8Text.substr(start, end - start));
        if (!line.empty())
            paragraph(line);
        start = end + 1;
    }
}

}  // namespace

std::vector<std::string> paragraphLines(std::string_view utf8Text) {
    std::vector<std::string> out;
    forEachParagraph(utf8Text, [&out](std::string_view line) { out.emplace_back(line); });
    return out;
}

// Looks only at the leading bytes; a picture that matches none of the three signatures gives
// nullopt.
std::optional<EpubCover> sniffCoverPicture(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF")
        return EpubCover{"images/cover.jpg", "image/jpeg"};
    if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n")
        return EpubCover{"images/cover.png", "image/png"};
    if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a"))
        return EpubCover{"images/cover.gif", "image/gif"};
    return std::nullopt;
}

// A 600 by 800 picture with up to four title lines of 18 columns centred on y 300, and one author
// line of 28 columns at y 640.
std::string drawnCoverSvg(std::string_view title, std::string_view author) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"600\" height=\"800\" "
        "viewBox=\"0 0 600 800\">\n"
        "<rect x=\"0\" y=\"0\" width=\"600\" height=\"800\" fill=\"#3f5e5a\"/>\n"
        "<rect x=\"30\" y=\"30\" width=\"540\" height=\"740\" fill=\"none\" stroke=\"#e8dcc0\" "
        "stroke-width=\"3\"/>\n";
    const std::vector<std::string> titleLines = wrapColumns(title, 18, 4);
    // Each extra line moves the first up by 38, half the 76 step, keeping the block centred.
    // Example: three lines sit at 224, 300 and 376.
    int y = 300 - static_cast<int>(titleLines.size() - 1) * 38;
    for (const std::string& line : titleLines) {
        out += "<text x=\"300\" y=\"" + std::to_string(y) +
               "\" text-anchor=\"middle\" font-family=\"serif\" font-size=\"56\" "
               "fill=\"#f5efe0\">" +
               xmlEscape(line) + "</text>\n";
        y += 76;
    }
    if (!author.empty()) {
        out +=
            "<text x=\"300\" y=\"640\" text-anchor=\"middle\" font-family=\"serif\" "
            "font-size=\"32\" fill=\"#e8dcc0\">" +
            xmlEscape(wrapColumns(author, 28, 1).front()) + "</text>\n";
    }
    out += "</svg>\n";
    return out;
}

std::string epubContainerXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
           "<rootfiles>\n"
           "<rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
           "</rootfiles>\n"
           "</container>\n";
}

std::string epubStylesheet() {
    return "body { margin: 0 0.5em; line-height: 1.8; text-align: justify; }\n"
           "h1, h2 { font-size: 1.3em; font-weight: bold; text-align: center; margin: 1em 0; }\n"
           "p { text-indent: 2em; margin: 0 0 0.3em 0; }\n"
           "p.missing { color: #808080; }\n"
           "nav ol { list-style-type: none; padding-left: 0; }\n"
           "nav li { margin: 0.2em 0; }\n"
           "div.cover { text-align: center; height: 100%; }\n"
           "div.cover img { max-width: 100%; max-height: 100%; }\n";
}

std::string epubCoverPage(std::string_view pictureHref, std::string_view title) {
    return xhtmlHead(title, "style.css") + "<body>\n<div class=\"cover\"><img src=\"" +
           xmlEscape(pictureHref) + "\" alt=\"" + xmlEscape(title) +
           "\"/></div>\n</body>\n</html>\n";
}

// Returns a section, not a page; epubPartPage wraps joined sections. The id is written unescaped,
// so it must already be XML-safe.
std::string epubChapterSection(std::string_view id, std::string_view title,
                               std::string_view utf8Text) {
    std::string out;
    out.reserve(utf8Text.size() + utf8Text.size() / 8 + 128);
    out += "<section epub:type=\"chapter\" id=\"";
    out += id;
    out += "\">\n<h2>";
    appendXmlEscaped(out, title);
    out += "</h2>\n";
    bool any = false;
    forEachParagraph(utf8Text, [&out, &any](std::string_view line) {
        out += "<p>";
        appendXmlEscaped(out, line);
        out += "</p>\n";
        any = true;
    });
    // A text with no non-blank line gets the placeholder, styled grey by p.missing.
    if (!any)
        out += "<p class=\"missing\">" + std::string(kMissingChapterText) + "</p>\n";
    out += "</section>\n";
    return out;
}

// Part pages sit one folder below the stylesheet, hence ../style.css.
std::string epubPartPage(std::string_view bookTitle, std::string_view sections) {
    std::string out = xhtmlHead(bookTitle, "../style.css");
    out.reserve(out.size() + sections.size() + 32);
    out += "<body>\n";
    out += sections;
    out += "</body>\n</html>\n";
    return out;
}

std::string epubNavDocument(std::string_view bookTitle,
                            const std::vector<EpubChapterEntry>& chapters) {
    static constexpr std::string_view kContents = "目录";
    std::string out = xhtmlHead(bookTitle, "style.css");
    out += "<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>" + std::string(kContents) +
           "</h1>\n<ol>\n";
    for (const EpubChapterEntry& chapter : chapters)
        out += "<li><a href=\"" + xmlEscape(chapter.href) + "\">" + xmlEscape(chapter.title) +
               "</a></li>\n";
    // A list must not be empty; a book without chapters lists its cover.
    if (chapters.empty())
        out += "<li><a href=\"cover.xhtml\">" + xmlEscape(bookTitle) + "</a></li>\n";
    out += "</ol>\n</nav>\n</body>\n</html>\n";
    return out;
}

std::string epubNcx(const EpubMetadata& meta, const std::vector<EpubChapterEntry>& chapters) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" "
        "xml:lang=\"zh\">\n<head>\n<meta name=\"dtb:uid\" content=\"" +
        xmlEscape(meta.identifier) +
        "\"/>\n<meta name=\"dtb:depth\" content=\"1\"/>\n"
        "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
        "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n<docTitle><text>" +
        xmlEscape(meta.title) + "</text></docTitle>\n";
    if (!meta.author.empty())
        out += "<docAuthor><text>" + xmlEscape(meta.author) + "</text></docAuthor>\n";
    out += "<navMap>\n";
    // Ids are "p" plus the play order, which runs 1, 2, ... in chapter order.
    auto navPoint = [&out](std::size_t order, const std::string& href, const std::string& title) {
        const std::string number = std::to_string(order);
        out += "<navPoint id=\"p" + number + "\" playOrder=\"" + number + "\"><navLabel><text>" +
               xmlEscape(title) + "</text></navLabel><content src=\"" + xmlEscape(href) +
               "\"/></navPoint>\n";
    };
    for (std::size_t i = 0; i < chapters.size(); ++i)
        navPoint(i + 1, chapters[i].href, chapters[i].title);
    // Like the nav document, an empty chapter list gets one entry pointing at the cover page.
    if (chapters.empty())
        navPoint(1, "cover.xhtml", meta.title);
    out += "</navMap>\n</ncx>\n";
    return out;
}

// Part items get ids p1, p2, ... in the order of parts. The spine reads the cover, then the
// contents, then the parts in that same order. The cover-image item is written in every case from
// the cover's href and media type.
std::string epubPackageDocument(const EpubMetadata& meta, const EpubCover& cover,
                                const std::vector<std::string>& parts) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
        "unique-identifier=\"book-id\" xml:lang=\"zh\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"book-id\">" +
        xmlEscape(meta.identifier) + "</dc:identifier>\n<dc:title>" + xmlEscape(meta.title) +
        "</dc:title>\n";
    if (!meta.author.empty())
        out += "<dc:creator>" + xmlEscape(meta.author) + "</dc:creator>\n";
    out += "<dc:language>zh</dc:language>\n";
    if (!meta.introduction.empty())
        out += "<dc:description>" + xmlEscape(meta.introduction) + "</dc:description>\n";
    if (!meta.source.empty())
        out += "<dc:source>" + xmlEscape(meta.source) + "</dc:source>\n";
    out += "<meta property=\"dcterms:modified\">" + xmlEscape(meta.modified) + "</meta>\n";
    // For readers of the older format, which find the cover through this entry.
    out += "<meta name=\"cover\" content=\"cover-image\"/>\n</metadata>\n<manifest>\n";
    out +=
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"nav\"/>\n"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
        "<item id=\"cover-image\" href=\"" +
        xmlEscape(cover.href) + "\" media-type=\"" + xmlEscape(cover.mediaType) +
        "\" properties=\"cover-image\"/>\n"
        "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += "<item id=\"p" + std::to_string(i + 1) + "\" href=\"" + xmlEscape(parts[i]) +
               "\" media-type=\"application/xhtml+xml\"/>\n";
    out +=
        "</manifest>\n<spine toc=\"ncx\">\n<itemref idref=\"cover\"/>\n"
        "<itemref idref=\"nav\"/>\n";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += "<itemref idref=\"p" + std::to_string(i + 1) + "\"/>\n";
    out += "</spine>\n</package>\n";
    return out;
}

}  // namespace pel
