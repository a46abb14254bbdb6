/*
 * Runs XPath 1.0 over HTML pages with libxml2. A GBK page is converted to UTF-8 and parsed once
 * into a document kept behind HtmlDocument's pointer, and each query builds its own XPath context
 * on that document. Expressions go in as GBK and are converted to UTF-8, and every text that comes
 * out is converted back to GBK. initialiseLibxml runs before libxml2 is first used, both when a
 * page is parsed and when an expression is checked.
 */
#include "sites/html_xpath.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <mutex>

#include "text/encoding.h"

namespace pel {
namespace {

// libxml2 must be set up once before threads use it.
void initialiseLibxml() {
    // std::call_once also makes threads that arrive during the first call wait until xmlInitParser
    // has returned.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 reports errors through a callback; the engine reports nothing found instead.
void ignoreError(void*, xmlErrorPtr) {}

// Each deleter hands one libxml2 object type to its own free function, so a unique_ptr releases it
// on every return path.
struct DocumentDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectDeleter {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct CompiledDeleter {
    void operator()(xmlXPathCompExpr* compiled) const { xmlXPathFreeCompExpr(compiled); }
};
struct CharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

using ContextPtr = std::unique_ptr<xmlXPathContext, ContextDeleter>;
using ObjectPtr = std::unique_ptr<xmlXPathObject, ObjectDeleter>;

// The pointer is valid only while `text` lives, so the string must outlive the libxml2 call.
const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

Text fromXml(const xmlChar* text) {
    return text ? utf8ToGbk(reinterpret_cast<const char*>(text)) : Text{};
}

Text nodeText(xmlNode* node) {
    // For an element this is the text of all its descendants joined, with no markup.
    std::unique_ptr<xmlChar, CharDeleter> content(xmlNodeGetContent(node));
    return fromXml(content.get());
}

struct OutputDeleter {
    void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
};

// The element's children as markup, as the page wrote them: no line breaks added.
Text innerHtml(xmlDoc* doc, xmlNode* node) {
    // A text or attribute node has no markup to dump, so its content stands in for its inner HTML.
    if (node->type != XML_ELEMENT_NODE)
        return nodeText(node);
    std::unique_ptr<xmlOutputBuffer, OutputDeleter> out(xmlAllocOutputBuffer(nullptr));
    if (!out)
        return {};
    for (xmlNode* child = node->children; child; child = child->next)
        htmlNodeDumpFormatOutput(out.get(), doc, child, "UTF-8", 0);
    // The buffer is flushed before it is read, so every dumped child is in it; the size bounds the
    // copy.
    xmlOutputBufferFlush(out.get());
    const xmlChar* content = xmlOutputBufferGetContent(out.get());
    const std::size_t size = xmlOutputBufferGetSize(out.get());
    return content ? utf8ToGbk(std::string(reinterpret_cast<const char*>(content), size)) : Text{};
}

ContextPtr newContext(xmlDoc* doc) {
    ContextPtr context(xmlXPathNewContext(doc));
    // Routing XPath errors to ignoreError keeps a bad expression from being reported; the query
    // then gives no result.
    if (context)
        context->error = ignoreError;
    return context;
}

ObjectPtr evaluate(xmlXPathContext* context, const Text& gbkExpression) {
    const std::string expression = gbkToUtf8(gbkExpression);
    return ObjectPtr(xmlXPathEvalExpression(xml(expression), context));
}

Text objectText(const xmlXPathObject* object) {
    std::unique_ptr<xmlChar, CharDeleter> text(
        xmlXPathCastToString(const_cast<xmlXPathObject*>(object)));
    return fromXml(text.get());
}

}  // namespace

struct HtmlDocument::Parsed {
    std::unique_ptr<xmlDoc, DocumentDeleter> doc;
};

HtmlDocument::HtmlDocument(const Text& gbkPage) : parsed_(std::make_unique<Parsed>()) {
    initialiseLibxml();
    // The text is GBK whatever the page declares: the engine converted it already.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT;
    const std::string utf8 = gbkToUtf8(gbkPage);
    // A page that libxml2 cannot parse leaves doc null, which select and selectPairs test first.
    parsed_->doc.reset(
        htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
}

HtmlDocument::~HtmlDocument() = default;

std::vector<Text> HtmlDocument::select(const Text& expression, bool html) const {
    std::vector<Text> out;
    xmlDoc* doc = parsed_->doc.get();
    if (!doc)
        return out;
    ContextPtr context = newContext(doc);
    if (!context)
        return out;
    ObjectPtr result = evaluate(context.get(), expression);
    if (!result)
        return out;
    // A string, number or truth value is cast to one text: "count(//a)" on a page with three links
    // gives "3".
    if (result->type != XPATH_NODESET) {
        out.push_back(objectText(result.get()));
        return out;
    }
    if (!result->nodesetval)
        return out;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlNode* node = result->nodesetval->nodeTab[i];
        out.push_back(html ? innerHtml(doc, node) : nodeText(node));
    }
    return out;
}

std::vector<std::pair<Text, Text>> HtmlDocument::selectPairs(const Text& items, const Text& link,
                                                             const Text& title) const {
    std::vector<std::pair<Text, Text>> out;
    xmlDoc* doc = parsed_->doc.get();
    if (!doc)
        return out;
    ContextPtr context = newContext(doc);
    if (!context)
        return out;
    ObjectPtr nodes = evaluate(context.get(), items);
    if (!nodes || nodes->type != XPATH_NODESET || !nodes->nodesetval)
        return out;
    const std::string linkExpression = gbkToUtf8(link);
    const std::string titleExpression = gbkToUtf8(title);
    // Link and title are compiled once and then evaluated for each item.
    std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> linkCompiled(
        xmlXPathCtxtCompile(context.get(), xml(linkExpression)));
    std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> titleCompiled(
        xmlXPathCtxtCompile(context.get(), xml(titleExpression)));
    // If either fails to compile, no pairs at all come back.
    if (!linkCompiled || !titleCompiled)
        return out;
    out.reserve(static_cast<std::size_t>(nodes->nodesetval->nodeNr));
    for (int i = 0; i < nodes->nodesetval->nodeNr; ++i) {
        // Setting the context node makes both expressions relative to the item, so "@href" reads
        // that item's attribute.
        context->node = nodes->nodesetval->nodeTab[i];
        ObjectPtr linkValue(xmlXPathCompiledEval(linkCompiled.get(), context.get()));
        ObjectPtr titleValue(xmlXPathCompiledEval(titleCompiled.get(), context.get()));
        // A failed evaluation gives an empty text, so there is still one pair per item.
        out.emplace_back(linkValue ? objectText(linkValue.get()) : Text{},
                         titleValue ? objectText(titleValue.get()) : Text{});
    }
    return out;
}

// Compiling only checks the syntax. The empty document just gives the context a document to belong
// to, and nothing is evaluated.
std::string xpathFault(const std::string& expression) {
    initialiseLibxml();
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(xmlNewDoc(xml("1.0")));
    ContextPtr context = newContext(doc.get());
    if (!context)
        return "cannot be checked";
    std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> compiled(
        xmlXPathCtxtCompile(context.get(), xml(expression)));
    return compiled ? std::string{} : "is not an XPath 1.0 expression";
}

}  // namespace pel
