// XPath 1.0 over an HTML page, on libxml2's HTML parser, which reads the broken markup real
// sites serve. The page is GBK text (the engine converts every page to GBK first); results
// come back as GBK.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace pel {

class HtmlDocument {
  public:
    explicit HtmlDocument(const Text& gbkPage);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // Each node's text (its inner HTML with `innerHtml`), in document order; an attribute
    // gives its value. An expression that gives a string, a number or a truth value gives one
    // text. Nothing for a bad expression or a page that did not parse.
    std::vector<Text> select(const Text& expression, bool innerHtml = false) const;

    // One (link, title) per node of `items`, each read by an expression relative to the node.
    std::vector<std::pair<Text, Text>> selectPairs(const Text& items, const Text& link,
                                                   const Text& title) const;

  private:
    struct Parsed;
    std::unique_ptr<Parsed> parsed_;
};

// The reason an expression does not compile as XPath 1.0, or an empty text. `expression` is
// UTF-8.
std::string xpathFault(const std::string& expression);

}  // namespace pel
