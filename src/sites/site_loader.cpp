/*
 * Reads one site definition from TOML text into a SiteDefinition, checking every key, type, range,
 * ${name}, regular expression and XPath on the way. loadSiteDefinition parses the text and hands
 * the root table to definitionOf, which reads it in a fixed order: identity and address, search,
 * book, fields, then index and content for sites of kind "chapters" only, then manners. The order
 * matters because fields, index and content take the book charset as their default, so the book
 * table must be read first. The first problem throws a Fault carrying the dotted key path;
 * loadSiteDefinition catches it and turns it into one error line that starts with the origin.
 */
#include "sites/site_loader.h"

#include <toml++/toml.h>
#include <array>
#include <stdexcept>

#include "net/url_parts.h"
#include "sites/html_xpath.h"
#include "text/encoding.h"
#include "text/regex_object.h"

namespace pel {
namespace {

// A fault found while reading: its key and its reason.
struct Fault : std::runtime_error {
    // The key is the path to the faulty entry, such as "search.hit[2].between"; loadSiteDefinition
    // prints it as "origin: key: reason".
    Fault(std::string keyName, const std::string& why)
        : std::runtime_error(why), key(std::move(keyName)) {}
    std::string key;
};

// Throws, so reading stops at the first fault and no partly read definition is returned; being
// noreturn also lets charsetOf and methodOf end in a call to it without a return.
[[noreturn]] void fail(const std::string& key, const std::string& why) {
    throw Fault(key, why);
}

// An empty parent means the root, so "id" stays "id" rather than ".id"; ("search", "hit") gives
// "search.hit".
std::string joinKey(const std::string& parent, std::string_view key) {
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

// Counts from 1, as a person reads a list: index 0 of "search.hit" gives "search.hit[1]".
std::string indexKey(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index + 1) + "]";
}

// Keys a table may hold; any other is a slip worth reporting.
void onlyKeys(const toml::table& table, const std::string& at,
              std::initializer_list<std::string_view> allowed) {
    // Each key is compared with every allowed name; the first key that matches none fails with its
    // full path.
    for (const auto& [key, value] : table) {
        bool known = false;
        for (std::string_view name : allowed)
            known = known || key.str() == name;
        if (!known)
            fail(joinKey(at, key.str()), "is not a key of this table");
    }
}

// Absent gives nullopt so the caller picks the default; present but of another type is a fault
// rather than being ignored. An empty text is returned as it is, and callers that need text check
// for it themselves.
std::optional<std::string> stringAt(const toml::table& table, std::string_view key,
                                    const std::string& at) {
    const toml::node* node = table.get(key);
    if (!node)
        return std::nullopt;
    if (!node->is_string())
        fail(joinKey(at, key), "must be a text in quotes");
    return std::string(*node->value<std::string_view>());
}

// Both bounds are inclusive: max_pages = 0 read with low 1 fails with "must be from 1 to 1000".
std::optional<long long> integerAt(const toml::table& table, std::string_view key,
                                   const std::string& at, long long low, long long high) {
    const toml::node* node = table.get(key);
    if (!node)
        return std::nullopt;
    if (!node->is_integer())
        fail(joinKey(at, key), "must be a whole number");
    const long long value = *node->value<long long>();
    if (value < low || value > high) {
        fail(joinKey(at, key),
             "must be from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

std::optional<bool> boolAt(const toml::table& table, std::string_view key, const std::string& at) {
    const toml::node* node = table.get(key);
    if (!node)
        return std::nullopt;
    if (!node->is_boolean())
        fail(joinKey(at, key), "must be true or false");
    return *node->value<bool>();
}

// Absent gives nullptr; each caller decides whether a missing table is a fault (search, fields) or
// simply means nothing to read (book, manners).
const toml::table* tableAt(const toml::table& table, std::string_view key, const std::string& at) {
    const toml::node* node = table.get(key);
    if (!node)
        return nullptr;
    if (!node->is_table())
        fail(joinKey(at, key), "must be a table");
    return node->as_table();
}

// Every ${name} of a text must be a value the engine knows.
void checkValues(const std::string& text, const std::string& at) {
    // Finds each "${", takes the name up to the first '}' after it and resumes two bytes past the
    // opening; "${base}/s?q=${keyword}" yields the names "base" and "keyword".
    for (std::size_t open = text.find("${"); open != std::string::npos;
         open = text.find("${", open + 2)) {
        const std::size_t close = text.find('}', open + 2);
        if (close == std::string::npos)
            fail(at, "has a ${ without its closing }");
        const std::string name = text.substr(open + 2, close - open - 2);
        if (!isKnownStepValue(name))
            fail(at, "names ${" + name + "}, which is not a value a site can use");
    }
}

// The check runs on the UTF-8 text as the author wrote it, so the fault shows their spelling; only
// then is it converted to GBK, the form every rule text is kept in.
Text textOf(const std::string& utf8, const std::string& at) {
    checkValues(utf8, at);
    return gbk(utf8);
}

void checkPattern(const std::string& pattern, const std::string& at) {
    // The pattern is converted to GBK first, as it will run, and compiled against an empty text; a
    // false return from execute is taken as rejection.
    RegexObject regex;
    if (!regex.execute(gbk(pattern), Text{}))
        fail(at, "is not a regular expression RE2 accepts");
}

void checkXPath(const std::string& expression, const std::string& at) {
    const std::string fault = xpathFault(expression);
    if (!fault.empty())
        fail(at, fault);
}

// For a node already in hand, such as an array item or a header value, where stringAt's lookup by
// key does not apply.
std::string stringOf(const toml::node& node, const std::string& at) {
    if (!node.is_string())
        fail(at, "must be a text in quotes");
    return std::string(*node.value<std::string_view>());
}

// A text or a list of texts.
std::vector<std::string> stringsOf(const toml::node& node, const std::string& at) {
    // A single text becomes a list of one, so callers that need a fixed count, like between's two,
    // still check the size; each array item must be a text and faults at its own path, such as
    // "x.between[2]".
    std::vector<std::string> out;
    if (node.is_string()) {
        out.push_back(stringOf(node, at));
        return out;
    }
    const toml::array* array = node.as_array();
    if (!array)
        fail(at, "must be a text or a list of texts");
    for (std::size_t i = 0; i < array->size(); ++i)
        out.push_back(stringOf(*array->get(i), indexKey(at, i)));
    return out;
}

// ["find", "replacement"] or [["find", "replacement"], ...].
std::vector<std::pair<std::string, std::string>> pairsOf(const toml::node& node,
                                                         const std::string& at) {
    // Rejecting an empty array here also makes the get(0) below valid. The first item decides the
    // shape: ["a", "b"] is one pair, [["a", "b"], ["c", "d"]] is two.
    const toml::array* array = node.as_array();
    if (!array || array->empty())
        fail(at, "must be a pair [\"find\", \"replacement\"] or a list of pairs");
    std::vector<std::pair<std::string, std::string>> out;
    if (array->get(0)->is_string()) {
        const std::vector<std::string> pair = stringsOf(node, at);
        if (pair.size() != 2)
            fail(at, "must be a pair [\"find\", \"replacement\"]");
        out.emplace_back(pair[0], pair[1]);
        return out;
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
        const std::vector<std::string> pair = stringsOf(*array->get(i), indexKey(at, i));
        if (pair.size() != 2)
            fail(indexKey(at, i), "must be a pair [\"find\", \"replacement\"]");
        out.emplace_back(pair[0], pair[1]);
    }
    return out;
}

struct Operation {
    std::string_view key;
    StepKind kind;
};

// The TOML key of each operation; a step table must hold exactly one of them.
constexpr std::array<Operation, 19> kOperations = {{
    {"pick", StepKind::Pick},
    {"between", StepKind::Between},
    {"between_all", StepKind::BetweenAll},
    {"match", StepKind::Match},
    {"need_matches", StepKind::NeedMatches},
    {"remove", StepKind::Remove},
    {"replace", StepKind::Replace},
    {"regex_replace", StepKind::RegexReplace},
    {"trim", StepKind::Trim},
    {"up_to_last_slash", StepKind::UpToLastSlash},
    {"prefix", StepKind::Prefix},
    {"suffix", StepKind::Suffix},
    {"split", StepKind::Split},
    {"xpath", StepKind::XPath},
    {"meta", StepKind::Meta},
    {"resolve", StepKind::Resolve},
    {"need", StepKind::Need},
    {"default", StepKind::Default},
    {"set", StepKind::Set},
}};

// Keys that may sit beside the operation; which kinds use them is not checked here, except for
// unless_contains.
constexpr std::array<std::string_view, 9> kModifiers = {
    "take", "n", "group", "count", "ignore_case", "case_sensitive", "html", "all", "join"};
constexpr std::string_view kUnless = "unless_contains";

// Tested before the unknown-key check so that such a key gets the message about scripts rather
// than the general one.
bool isScriptKey(std::string_view key) {
    return key == "javascript" || key == "js" || key == "script" || key == "eval";
}

// Accepts one integer or a list of them, each from 1 to 100000: take = [1, 3] gives {1, 3}, take =
// 0 fails, and take = [] fails as naming nothing.
std::vector<int> takeOf(const toml::node& node, const std::string& at) {
    std::vector<int> out;
    auto one = [&](const toml::node& item, const std::string& where) {
        if (!item.is_integer() || *item.value<long long>() < 1 || *item.value<long long>() > 100000)
            fail(where, "must be a number from 1 up, or a list of them");
        out.push_back(static_cast<int>(*item.value<long long>()));
    };
    if (const toml::array* array = node.as_array()) {
        for (std::size_t i = 0; i < array->size(); ++i)
            one(*array->get(i), indexKey(at, i));
    } else {
        one(node, at);
    }
    if (out.empty())
        fail(at, "must name at least one item");
    return out;
}

// First pass: every key must be a script key (refused), the one operation, a modifier or
// unless_contains. Second: the operation's value is read according to its kind. Last: the
// modifiers are read, each optional.
Step stepOf(const toml::node& node, const std::string& at) {
    const toml::table* table = node.as_table();
    if (!table)
        fail(at, "must be a step such as { between = [\"<h1>\", \"</h1>\"] }");
    const Operation* operation = nullptr;
    for (const auto& [key, value] : *table) {
        const std::string_view name = key.str();
        if (isScriptKey(name)) {
            fail(joinKey(at, name),
                 "asks for JavaScript, which Pelnoria does not run: read the page with markers, "
                 "patterns or XPath instead");
        }
        bool found = false;
        for (const Operation& op : kOperations) {
            // A second operation key in the same table is a fault naming both, since one table
            // maps to exactly one Step.
            if (op.key == name) {
                if (operation)
                    fail(at, "holds two steps (" + std::string(operation->key) + " and " +
                                 std::string(name) + "): write one per entry");
                operation = &op;
                found = true;
            }
        }
        for (std::string_view modifier : kModifiers)
            found = found || modifier == name;
        found = found || name == kUnless;
        if (!found)
            fail(joinKey(at, name), "is not a step Pelnoria knows");
    }
    if (!operation)
        fail(at, "names no step");

    Step step;
    step.kind = operation->kind;
    const std::string opAt = joinKey(at, operation->key);
    // Not null: the loop above found this key in the table.
    const toml::node& value = *table->get(operation->key);
    // A count of 0 accepts any number of texts (used by remove). step.args gets the GBK texts,
    // while the UTF-8 texts are returned so callers can check a pattern or XPath as written.
    auto args = [&](std::size_t count) {
        const std::vector<std::string> texts = stringsOf(value, opAt);
        if (count > 0 && texts.size() != count)
            fail(opAt, "must hold " + std::to_string(count) + " texts");
        for (const std::string& text : texts)
            step.args.push_back(textOf(text, opAt));
        return texts;
    };
    // Only true is accepted; trim = false is a fault rather than a way to switch the step off.
    auto flag = [&](bool expected) {
        if (!value.is_boolean() || *value.value<bool>() != expected)
            fail(opAt, "must be true");
    };
    switch (step.kind) {
        case StepKind::Between:
        case StepKind::BetweenAll:
            args(2);
            break;
        case StepKind::Match:
        case StepKind::NeedMatches:
            checkPattern(args(1)[0], opAt);
            break;
        case StepKind::Remove:
            args(0);
            break;
        case StepKind::Replace:
        case StepKind::RegexReplace:
            // A regex_replace checks each find pattern; replacements are texts that may hold
            // ${names}, checked by textOf.
            for (const auto& [find, replacement] : pairsOf(value, opAt)) {
                if (step.kind == StepKind::RegexReplace)
                    checkPattern(find, opAt);
                step.pairs.emplace_back(textOf(find, opAt), textOf(replacement, opAt));
            }
            break;
        case StepKind::Trim:
        case StepKind::UpToLastSlash:
        case StepKind::Resolve:
        case StepKind::Need:
            flag(true);
            break;
        case StepKind::XPath:
            checkXPath(args(1)[0], opAt);
            break;
        case StepKind::Pick:
            // All three expressions of a pick must be valid XPath.
            for (const std::string& expression : args(3))
                checkXPath(expression, opAt);
            break;
        case StepKind::Prefix:
        case StepKind::Suffix:
        case StepKind::Split:
        case StepKind::Meta:
        case StepKind::Default:
        case StepKind::Set:
            args(1);
            break;
    }
    // Allowed on a prefix only; its text is appended after the prefix text, so { prefix =
    // "${base}", unless_contains = "http" } leaves args holding the prefix, then "http", with
    // hasUnless set.
    if (const auto unless = stringAt(*table, kUnless, at)) {
        if (step.kind != StepKind::Prefix)
            fail(joinKey(at, kUnless), "belongs to a prefix step only");
        step.hasUnless = true;
        step.args.push_back(textOf(*unless, joinKey(at, kUnless)));
    }
    if (const toml::node* take = table->get("take"))
        step.take = takeOf(*take, joinKey(at, "take"));
    // n and count both set step.n; count is read second, so it wins when both are given.
    if (const auto n = integerAt(*table, "n", at, 1, 100000))
        step.n = static_cast<int>(*n);
    if (const auto count = integerAt(*table, "count", at, 1, 100000))
        step.n = static_cast<int>(*count);
    if (const auto group = integerAt(*table, "group", at, 0, 99))
        step.group = static_cast<int>(*group);
    // Flags that are absent are false.
    step.ignoreCase = boolAt(*table, "ignore_case", at).value_or(false);
    step.caseSensitive = boolAt(*table, "case_sensitive", at).value_or(false);
    step.html = boolAt(*table, "html", at).value_or(false);
    step.all = boolAt(*table, "all", at).value_or(false);
    if (const auto join = stringAt(*table, "join", at))
        step.joiner = textOf(*join, joinKey(at, "join"));
    return step;
}

// An absent node gives no steps and is not a fault here; callers that need steps (search.hit,
// content.cut) test for empty themselves.
Steps stepsOf(const toml::node* node, const std::string& at) {
    Steps steps;
    if (!node)
        return steps;
    const toml::array* array = node->as_array();
    if (!array)
        fail(at, "must be a list of steps, such as [ { between = [\"<h1>\", \"</h1>\"] } ]");
    for (std::size_t i = 0; i < array->size(); ++i)
        steps.push_back(stepOf(*array->get(i), indexKey(at, i)));
    return steps;
}

Steps stepsAt(const toml::table& table, std::string_view key, const std::string& at) {
    return stepsOf(table.get(key), joinKey(at, key));
}

// Only the exact spellings "gbk", "GBK", "utf-8" and "UTF-8" are accepted, so "Gbk" fails.
// "declared" is allowed only where the caller passes declaredAllowed; in this file that is only
// the search page.
PageCharset charsetOf(const toml::table& table, std::string_view key, const std::string& at,
                      PageCharset fallback, bool declaredAllowed) {
    const auto text = stringAt(table, key, at);
    if (!text)
        return fallback;
    if (*text == "gbk" || *text == "GBK")
        return PageCharset::Gbk;
    if (*text == "utf-8" || *text == "UTF-8")
        return PageCharset::Utf8;
    if (declaredAllowed && *text == "declared")
        return PageCharset::Declared;
    fail(joinKey(at, key), declaredAllowed ? "must be \"gbk\", \"utf-8\" or \"declared\""
                                           : "must be \"gbk\" or \"utf-8\"");
}

// An absent method means GET (0); "get" in lower case is a fault.
int methodOf(const toml::table& table, const std::string& at) {
    const auto text = stringAt(table, "method", at);
    if (!text || *text == "GET")
        return 0;
    if (*text == "POST")
        return 1;
    fail(joinKey(at, "method"), "must be \"GET\" or \"POST\"");
}

// A rule table is told from a step table by these keys; none of them is an operation or a
// modifier, so a step table holding one would already fail in stepOf, and the test cannot mix the
// two up.
bool isFieldRuleTable(const toml::table& table) {
    return table.contains("from") || table.contains("steps") || table.contains("fetch");
}

// from defaults to "book"; the fetched page's charset defaults to the charset passed in, which
// readFields takes from the book page.
FieldRule fieldRuleOf(const toml::table& table, const std::string& at, PageCharset pageCharset) {
    onlyKeys(table, at, {"from", "fetch", "charset", "steps"});
    FieldRule rule;
    const auto from = stringAt(table, "from", at).value_or("book");
    if (from == "book") {
        rule.from = FieldSource::Book;
    } else if (from == "hit") {
        rule.from = FieldSource::Hit;
    } else if (from == "cover") {
        rule.from = FieldSource::Cover;
    } else {
        fail(joinKey(at, "from"), "must be \"book\", \"hit\" or \"cover\"");
    }
    rule.fetch = stepsAt(table, "fetch", at);
    rule.fetchCharset = charsetOf(table, "charset", at, pageCharset, false);
    rule.steps = stepsAt(table, "steps", at);
    return rule;
}

// A list of steps (cut from the book text), one rule table, or a list of rule tables (the
// first that gives a text wins).
FieldRules fieldRulesOf(const toml::node* node, const std::string& at, PageCharset pageCharset) {
    // Three shapes: a table is one rule; a list is either plain steps, making one rule that reads
    // the book text, or a list of rule tables, tried in order by cutField.
    FieldRules rules;
    if (!node)
        return rules;
    if (const toml::table* table = node->as_table()) {
        rules.push_back(fieldRuleOf(*table, at, pageCharset));
        return rules;
    }
    const toml::array* array = node->as_array();
    if (!array)
        fail(at, "must be a list of steps or a table with from and steps");
    // The first item alone decides: name = [ { between = [...] } ] is one rule of steps, name = [
    // { from = "hit", steps = [...] }, { steps = [...] } ] is two alternatives.
    const bool alternatives = !array->empty() && array->get(0)->is_table() &&
                              isFieldRuleTable(*array->get(0)->as_table());
    if (!alternatives) {
        FieldRule rule;
        rule.steps = stepsOf(node, at);
        rules.push_back(std::move(rule));
        return rules;
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
        const toml::table* table = array->get(i)->as_table();
        // Once the first item is a rule table, every later item must be a table too.
        if (!table)
            fail(indexKey(at, i), "must be a table with from and steps");
        rules.push_back(fieldRuleOf(*table, indexKey(at, i), pageCharset));
    }
    return rules;
}

// Besides the scheme check, every byte up to 0x20 and 0x7F is refused, so no space, tab or line
// break can end up in a request line.
void checkWebAddress(const std::string& url, const std::string& at) {
    if (!isWebAddress(url))
        fail(at, "must be an http:// or https:// address");
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F)
            fail(at, "must not contain spaces or control characters");
    }
}

// Lower-case only: an id of "MySite" fails on the 'M'.
bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void readSearch(const toml::table& root, SiteDefinition& site) {
    const toml::table* search = tableAt(root, "search", "");
    if (!search)
        fail("search", "is missing: a site needs its search request");
    const std::string at = "search";
    onlyKeys(*search, at,
             {"url", "method", "form", "keyword", "charset", "hit", "no_hit", "probe_marker",
              "caption"});
    // An empty url text counts as missing.
    const auto url = stringAt(*search, "url", at);
    if (!url || url->empty())
        fail("search.url", "is missing");
    // The search address starts at the site's own base or is a web address of its own: a
    // definition cannot send the keyword to another scheme.
    if (!url->starts_with("${base}"))
        checkWebAddress(*url, "search.url");
    site.search.url = textOf(*url, "search.url");
    site.search.method = methodOf(*search, at);
    site.search.form = textOf(stringAt(*search, "form", at).value_or(""), "search.form");
    // A POST without a body is refused; for GET the form is read but stays empty unless given.
    if (site.search.method == 1 && site.search.form.empty())
        fail("search.form", "is missing: a POST search sends a form such as \"key=${keyword}\"");
    const auto keyword = stringAt(*search, "keyword", at).value_or("gbk");
    if (keyword == "gbk" || keyword == "GBK") {
        site.search.keyword = KeywordEncoding::GbkPercent;
    } else if (keyword == "utf-8" || keyword == "UTF-8") {
        site.search.keyword = KeywordEncoding::Utf8Percent;
    } else {
        fail("search.keyword", "must be \"gbk\" or \"utf-8\"");
    }
    site.search.charset = charsetOf(*search, "charset", at, PageCharset::Gbk, true);
    site.search.hit = stepsAt(*search, "hit", at);
    if (site.search.hit.empty())
        fail("search.hit", "is missing: a site needs the steps that find the hit");
    // Absent means "stop"; "search_page" lets the search page stand in as the book page when no
    // hit is found.
    const auto noHit = stringAt(*search, "no_hit", at).value_or("stop");
    if (noHit == "stop") {
        site.search.stopWithoutHit = true;
    } else if (noHit == "search_page") {
        site.search.stopWithoutHit = false;
    } else {
        fail("search.no_hit", "must be \"stop\" or \"search_page\"");
    }
    // Optional; left empty when absent, which the site definition takes as no cover probe.
    site.search.probeMarker =
        textOf(stringAt(*search, "probe_marker", at).value_or(""), "search.probe_marker");
    // Required and not empty: it is the template for the search result's caption.
    const auto caption = stringAt(*search, "caption", at);
    if (!caption || caption->empty())
        fail("search.caption", "is missing");
    site.search.caption = textOf(*caption, "search.caption");
}

// Relies on site.bookCharset already being set, since definitionOf reads the book table before
// this call.
void readFields(const toml::table& root, SiteDefinition& site) {
    const toml::table* fields = tableAt(root, "fields", "");
    if (!fields)
        fail("fields", "is missing: a site needs at least the name and the book address");
    onlyKeys(*fields, "fields",
             {"name", "author", "latest_chapter", "introduction", "cover", "book_url"});
    const PageCharset charset = site.bookCharset;
    site.bookName = fieldRulesOf(fields->get("name"), "fields.name", charset);
    site.author = fieldRulesOf(fields->get("author"), "fields.author", charset);
    site.latestChapter =
        fieldRulesOf(fields->get("latest_chapter"), "fields.latest_chapter", charset);
    site.introduction = fieldRulesOf(fields->get("introduction"), "fields.introduction", charset);
    site.cover = fieldRulesOf(fields->get("cover"), "fields.cover", charset);
    site.bookUrl = fieldRulesOf(fields->get("book_url"), "fields.book_url", charset);
    // Only name and book_url are required; the other fields may be absent and stay empty.
    if (site.bookName.empty())
        fail("fields.name", "is missing");
    if (site.bookUrl.empty())
        fail("fields.book_url", "is missing");
}

// Called only for sites of kind "chapters".
void readIndex(const toml::table& root, SiteDefinition& site) {
    const toml::table* index = tableAt(root, "index", "");
    if (!index)
        fail("index", "is missing: a site of kind \"chapters\" needs its chapter index");
    const std::string at = "index";
    onlyKeys(*index, at,
             {"method", "charset", "section", "pattern", "link_group", "title_group", "items",
              "link", "title", "chapter_url", "next_page", "max_pages"});
    IndexRule& rule = site.index;
    rule.method = methodOf(*index, at);
    rule.charset = charsetOf(*index, "charset", at, site.bookCharset, false);
    rule.section = stepsAt(*index, "section", at);
    if (const auto pattern = stringAt(*index, "pattern", at)) {
        checkPattern(*pattern, "index.pattern");
        rule.pattern = textOf(*pattern, "index.pattern");
    }
    // The groups are read whichever form is chosen, but only the pattern form uses them; each must
    // be from 0 to 99.
    rule.linkGroup = static_cast<int>(integerAt(*index, "link_group", at, 0, 99).value_or(1));
    rule.titleGroup = static_cast<int>(integerAt(*index, "title_group", at, 0, 99).value_or(2));
    if (const auto items = stringAt(*index, "items", at)) {
        checkXPath(*items, "index.items");
        rule.items = textOf(*items, "index.items");
        // Defaults read the href attribute of each item node and the node's own text.
        const std::string link = stringAt(*index, "link", at).value_or("@href");
        const std::string title = stringAt(*index, "title", at).value_or(".");
        checkXPath(link, "index.link");
        checkXPath(title, "index.title");
        rule.itemLink = gbk(link);
        rule.itemTitle = gbk(title);
    }
    // True both when neither is given and when both are; a pattern or items given as empty text
    // counts as absent here.
    if (rule.pattern.empty() == rule.items.empty())
        fail("index", "needs either a pattern or items (an XPath), and not both");
    rule.chapterUrl = stepsAt(*index, "chapter_url", at);
    rule.nextPage = stepsAt(*index, "next_page", at);
    // With next_page steps the default is 50 pages, without them 1; any value given must be from 1
    // to 1000.
    rule.maxPages = static_cast<int>(
        integerAt(*index, "max_pages", at, 1, 1000).value_or(rule.nextPage.empty() ? 1 : 50));
}

void readContent(const toml::table& root, SiteDefinition& site) {
    const toml::table* content = tableAt(root, "content", "");
    if (!content)
        fail("content", "is missing: a site of kind \"chapters\" needs its chapter content");
    const std::string at = "content";
    onlyKeys(*content, at, {"charset", "cut", "clean", "next_page", "max_pages"});
    ContentRule& rule = site.content;
    rule.charset = charsetOf(*content, "charset", at, site.bookCharset, false);
    rule.cut = stepsAt(*content, "cut", at);
    // A chapters site cannot run without the steps that cut the chapter text, so an empty or
    // absent cut is a fault.
    if (rule.cut.empty())
        fail("content.cut", "is missing: the steps that find the chapter's text");
    rule.clean = stepsAt(*content, "clean", at);
    rule.nextPage = stepsAt(*content, "next_page", at);
    // Same rule as the index, with smaller numbers: default 10 with next_page steps, 1 without,
    // limit 100.
    rule.maxPages = static_cast<int>(
        integerAt(*content, "max_pages", at, 1, 100).value_or(rule.nextPage.empty() ? 1 : 10));
}

void readManners(const toml::table& root, SiteDefinition& site) {
    const toml::table* manners = tableAt(root, "manners", "");
    // The whole table is optional; without it the RequestManners defaults stay.
    if (!manners)
        return;
    const std::string at = "manners";
    onlyKeys(*manners, at, {"max_requests", "pause_ms", "headers", "retry_after_max_s"});
    RequestManners& rule = site.manners;
    // Ranges: max_requests 1 to 100, pause_ms 0 to 60000, retry_after_max_s 0 to 600.
    rule.maxRequests =
        static_cast<int>(integerAt(*manners, "max_requests", at, 1, 100).value_or(100));
    rule.pauseMs = static_cast<int>(integerAt(*manners, "pause_ms", at, 0, 60000).value_or(0));
    rule.maxRetryAfterSeconds =
        static_cast<int>(integerAt(*manners, "retry_after_max_s", at, 0, 600).value_or(30));
    if (const toml::table* headers = tableAt(*manners, "headers", at)) {
        for (const auto& [key, value] : *headers) {
            const std::string where = joinKey("manners.headers", key.str());
            const std::string text = stringOf(value, where);
            // Key and value are checked together; bytes below 0x20 and 0x7F are refused so a value
            // cannot start a header line of its own, while a plain space is still allowed.
            for (unsigned char c : std::string(key.str()) + text) {
                if (c < 0x20 || c == 0x7F)
                    fail(where, "must not contain control characters");
            }
            // A colon or a space inside the name would break the "Name: value" line, so the name
            // must have neither.
            for (char c : key.str()) {
                if (c == ':' || c == ' ')
                    fail(where, "is not a header name");
            }
            if (!rule.headers.empty())
                rule.headers += "\r\n";
            rule.headers += gbk(std::string(key.str()) + ": " + text);
        }
    }
}

// Reads the root in a fixed order; see the comments of the read functions for which tables are
// required.
SiteDefinition definitionOf(const toml::table& root, const std::string& origin) {
    onlyKeys(root, "",
             {"id", "name", "enabled", "kind", "table_entry", "base_url", "domain_marker", "search",
              "book", "fields", "index", "content", "manners"});
    SiteDefinition site;
    site.origin = origin;
    const auto id = stringAt(root, "id", "");
    if (!id || id->empty())
        fail("id", "is missing");
    for (char c : *id) {
        if (!isIdCharacter(c))
            fail("id", "must be lower-case letters, digits, - and _");
    }
    site.id = *id;
    // With no name, the id also serves as the label.
    site.label = gbk(stringAt(root, "name", "").value_or(*id));
    site.enabled = boolAt(root, "enabled", "").value_or(true);
    const auto kind = stringAt(root, "kind", "").value_or("chapters");
    if (kind == "chapters") {
        site.kind = SiteKind::Chapters;
    } else if (kind == "link") {
        site.kind = SiteKind::Link;
    } else {
        fail("kind", "must be \"chapters\" or \"link\"");
    }
    // Absent means 0, no table entry; a value given must be from 1 to 6.
    site.tableEntry = static_cast<int>(integerAt(root, "table_entry", "", 1, 6).value_or(0));
    if (const auto base = stringAt(root, "base_url", "")) {
        checkWebAddress(*base, "base_url");
        // A trailing slash is refused so that templates such as "${base}/book" produce a single
        // slash.
        if (base->ends_with("/"))
            fail("base_url", "must not end in a slash");
        site.baseUrl = gbk(*base);
    }
    // At least one of table_entry and base_url is needed; when both are given, siteBaseUrl uses
    // base_url because it is not empty.
    if (site.tableEntry == 0 && site.baseUrl.empty())
        fail("base_url", "is missing: the site's address, such as \"https://www.example.com\"");
    // Converted with gbk directly, not textOf, so no ${name} check is made on it.
    site.domainMarker = gbk(stringAt(root, "domain_marker", "").value_or(""));

    readSearch(root, site);
    // Optional; read before readFields, which takes its charset as the default for fetched field
    // pages.
    if (const toml::table* book = tableAt(root, "book", "")) {
        onlyKeys(*book, "book", {"charset", "steps"});
        site.bookCharset = charsetOf(*book, "charset", "book", PageCharset::Gbk, false);
        site.book = stepsAt(*book, "steps", "book");
    }
    readFields(root, site);
    // Link sites skip index and content, keeping the default IndexRule and ContentRule.
    if (site.kind == SiteKind::Chapters) {
        readIndex(root, site);
        readContent(root, site);
    }
    readManners(root, site);
    return site;
}

}  // namespace

// Faults and TOML parse errors are both caught here, so the result holds either a definition or an
// error line.
SiteLoad loadSiteDefinition(std::string_view text, const std::string& origin) {
    SiteLoad load;
    try {
        const toml::table root = toml::parse(text, origin);
        load.definition = definitionOf(root, origin);
        // The text is stored only after definitionOf succeeded, as a member of the finished
        // definition.
        load.definition->source = std::string(text);
    } catch (const toml::parse_error& error) {
        // The parse error carries the line where it was found, giving for example "x.toml:12: does
        // not parse as TOML: ..." with the parser's own description.
        load.error = origin + ":" + std::to_string(error.source().begin.line) +
                     ": does not parse as TOML: " + std::string(error.description());
    } catch (const Fault& fault) {
        load.error = origin + ": " + fault.key + ": " + fault.what();
    }
    return load;
}

}  // namespace pel
