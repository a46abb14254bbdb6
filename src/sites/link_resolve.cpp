/*
 * Resolves a link against a page address by plain string work. resolveLink picks its case from the
 * link's first characters and uses the helpers to find the scheme, the end of the authority and to
 * fold dot segments.
 */
#include "sites/link_resolve.h"

#include <vector>

namespace pel {
namespace {

// A scheme is a letter, then letters, digits, "+", "-" or "." up to a ":". "mailto:x" has one,
// while "a/b:c", ":x" and any link without ":" have none.
bool hasScheme(const Text& link) {
    for (std::size_t i = 0; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':')
            return i > 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(i > 0 && (digit || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return false;
}

// "scheme://authority" of an address, and where its path begins.
std::size_t authorityEnd(const Text& url) {
    // Without "://" the authority is taken from the start: "example.com/a" gives 11.
    const std::size_t scheme = url.find("://");
    const std::size_t from = scheme == Text::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", from);
    return end == Text::npos ? url.size() : end;
}

// The path (which begins with "/") with "." and ".." segments folded; the query stays.
Text foldDots(const Text& path) {
    const std::size_t queryStart = path.find_first_of("?#");
    const Text bare = path.substr(0, queryStart);
    const Text query = queryStart == Text::npos ? Text{} : path.substr(queryStart);
    std::vector<Text> segments;
    bool endsInFolder = false;
    // Segments are read after the leading "/": "/a/b/../c" folds to "/a/c", and "/a/.." folds to
    // "/".
    for (std::size_t pos = 1;;) {
        const std::size_t slash = bare.find('/', pos);
        const bool last = slash == Text::npos;
        const Text segment = bare.substr(pos, last ? Text::npos : slash - pos);
        if (segment == "..") {
            // A ".." above the root is dropped, so "/../x" gives "/x".
            if (!segments.empty())
                segments.pop_back();
            endsInFolder = last;
        } else if (segment == ".") {
            endsInFolder = last;
        } else {
            segments.push_back(segment);
            endsInFolder = false;
        }
        if (last)
            break;
        pos = slash + 1;
    }
    Text out;
    for (const Text& segment : segments)
        out += "/" + segment;
    // A path ending in "." or ".." keeps its trailing slash, and an empty result becomes "/".
    if (endsInFolder || out.empty())
        out += "/";
    return out + query;
}

}  // namespace

Text resolveLink(const Text& pageUrl, const Text& link) {
    if (link.empty())
        return pageUrl;
    if (hasScheme(link))
        return link;
    const std::size_t scheme = pageUrl.find("://");
    if (link.size() >= 2 && link[0] == '/' && link[1] == '/')
        return (scheme == Text::npos ? Text("http:") : pageUrl.substr(0, scheme + 1)) + link;
    const std::size_t end = authorityEnd(pageUrl);
    const Text origin = pageUrl.substr(0, end);
    if (link[0] == '/')
        return origin + foldDots(link);
    Text path = pageUrl.substr(end);
    // The page's query and fragment are dropped before its path is used.
    path = path.substr(0, path.find_first_of("?#"));
    if (link[0] == '?' || link[0] == '#')
        return origin + (path.empty() ? Text("/") : path) + link;
    const std::size_t lastSlash = path.rfind('/');
    const Text folder = lastSlash == Text::npos ? Text("/") : path.substr(0, lastSlash + 1);
    return origin + foldDots(folder + link);
}

}  // namespace pel
