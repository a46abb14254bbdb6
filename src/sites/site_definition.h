// One source site as data: everything that is particular to a site (its search request, how
// the hit and each field of the slot are cut, what a download means, the chapter index, the
// chapter content and its cleaning, the request manners). Definitions come from TOML files
// (site_loader.h); the engine (site_engine.h) runs them. Every text here is GBK, except the
// id and the origin, which are ASCII/UTF-8 names for messages.
#pragma once

#include <string>
#include <vector>

#include "sites/site_steps.h"

namespace pel {

// How a page's bytes become the GBK text the steps work on.
enum class PageCharset {
    Gbk,       // taken as it is
    Utf8,      // converted from UTF-8
    Declared,  // the page says (the second client reads its declaration and converts)
};

// How the keyword is written into the search request.
enum class KeywordEncoding {
    GbkPercent,   // every GBK byte as %XX
    Utf8Percent,  // every byte of its UTF-8 form as %XX
};

// Where a field's steps start from.
enum class FieldSource {
    Book,   // the book text (the book page after the book steps)
    Hit,    // the search hit's address
    Cover,  // the cover address as the probe left it
};

// One way to get a field: a source, optionally a page fetched from an address cut out of it,
// and the steps. A field lists one or more; the first that gives a text that is not empty
// wins.
struct FieldRule {
    FieldSource from = FieldSource::Book;
    Steps fetch;  // not empty: the steps give an address, whose page the steps below cut
    PageCharset fetchCharset = PageCharset::Gbk;
    Steps steps;
};
using FieldRules = std::vector<FieldRule>;

enum class SiteKind {
    Chapters,  // a chapter index and chapter pages, downloaded into the book
    Link,      // the book address is a file that the browser fetches
};

struct SearchRule {
    Text url;        // template: ${base}, ${keyword}
    int method = 0;  // 0 GET, 1 POST
    Text form;       // the POST body template (${keyword})
    KeywordEncoding keyword = KeywordEncoding::GbkPercent;
    PageCharset charset = PageCharset::Gbk;
    Steps hit;                    // on the search page: the hit's address
    bool stopWithoutHit = false;  // false: the search page is read as the book page
    Text probeMarker;             // in the cover probe's answer: no cover; empty: no probe
    Text caption;                 // template: ${name}, ${author}
};

struct IndexRule {
    int method = 0;  // 0 GET, 1 POST
    PageCharset charset = PageCharset::Gbk;
    Steps section;  // on the index page before the chapters are read from it
    // Either a pattern (groups linkGroup and titleGroup per chapter) ...
    Text pattern;
    int linkGroup = 1;
    int titleGroup = 2;
    // ... or an XPath that names one node per chapter, with the link and the title read
    // from each node by their own expressions.
    Text items;
    Text itemLink;
    Text itemTitle;
    Steps chapterUrl;  // on each link: the chapter's address (${book} is the book address)
    Steps nextPage;    // on the index page: the address of its next page; empty: one page
    int maxPages = 1;
};

struct ContentRule {
    PageCharset charset = PageCharset::Gbk;
    Steps cut;       // on the chapter page: the chapter's text
    Steps clean;     // after the removals every site shares
    Steps nextPage;  // on the chapter page: the address of its next part; empty: one page
    int maxPages = 1;
};

struct RequestManners {
    int maxRequests = 100;          // chapter requests in flight at most
    int pauseMs = 0;                // between two chapter requests of one worker
    Text headers;                   // extra request lines, "\r\n"-separated
    int maxRetryAfterSeconds = 30;  // a 429/503 asks to wait at most this long, else given up
};

struct SiteDefinition {
    std::string id;      // what files and --try-site call it
    std::string origin;  // where it came from: "built-in" or the file's path
    std::string source;  // the file's text, which names the rules its records were made by
    bool enabled = true;
    Text label;  // the site's short name, for lists and messages

    // The address: either an entry of the site table (pelnoria.ini or the build) or its own.
    int tableEntry = 0;  // 1..6, or 0
    Text baseUrl;        // scheme and host, no trailing slash
    Text domainMarker;

    SiteKind kind = SiteKind::Chapters;
    SearchRule search;
    PageCharset bookCharset = PageCharset::Gbk;
    Steps book;  // on the book page; a failing "need" ends the search for this site

    // The slot's fields, cut in this order.
    FieldRules bookName;
    FieldRules author;
    FieldRules latestChapter;
    FieldRules introduction;
    FieldRules cover;
    FieldRules bookUrl;

    IndexRule index;
    ContentRule content;
    RequestManners manners;
};

}  // namespace pel
