/*
 * Runs the step language. runStepsFrom walks a list of steps in order and feeds each step the text
 * the one before produced. It expands ${name} arguments through StepContext. It returns the final
 * text, or nullopt when a need or need_matches step stops the list. StepContext builds its Cache
 * on first use; the Cache keeps the last pattern run and the last parsed HTML document, so match,
 * need_matches, xpath, meta and pick steps over an unchanged text reuse earlier work. runSteps,
 * cutText and cutTextOf are entry points over that one loop, and runStepsTraced runs the steps one
 * at a time to find the first that failed.
 */
#include "sites/site_steps.h"

#include <array>
#include <string_view>

#include "sites/html_xpath.h"
#include "sites/link_resolve.h"
#include "text/regex_object.h"

namespace pel {

namespace {

// The names a definition may put in ${...}. "page" is listed here, but expand resolves it from the
// page address and never looks it up in StepValues.
constexpr std::array<std::string_view, 19> kStepValueNames = {
    "title",
    "base",
    "domain",
    "host",
    "book",
    "keyword",
    "name",
    "author",
    "mark.xsw_host",
    "mark.meike_name",
    "mark.meike_host",
    "mark.site3_domain",
    "mark.site3_domain_fullwidth",
    "mark.site3_domain_fullwidth_tail",
    "mark.site3_domain_spaced",
    "mark.site4_host",
    "mark.site4_mobile_host",
    "mark.site4_mobile_host_capitalised",
    "page",
};

}  // namespace

// A linear search over the fixed list; the comparison is exact and case-sensitive.
bool isKnownStepValue(std::string_view name) {
    for (std::string_view known : kStepValueNames) {
        if (known == name)
            return true;
    }
    return false;
}

// The last pattern run and the last page parsed: several fields of one page cut by one
// pattern (the og: meta of a book page) or by XPath run it once.
struct StepContext::Cache {
    Text pattern;
    bool caseSensitive = false;
    RegexObject regex;  // holds the subject it ran over: no second copy of a page here
    bool hasRegex = false;

    Text page;
    std::unique_ptr<HtmlDocument> document;

    // Runs the pattern again only when the pattern, its case flag or the subject differ from the
    // last run. The first call always runs because hasRegex starts false. A refused pattern is
    // cached as well: it gives a match count of 0 and empty submatches until something changes.
    const RegexObject& run(const Text& newPattern, bool newCaseSensitive, const Text& text) {
        if (!hasRegex || newPattern != pattern || newCaseSensitive != caseSensitive ||
            text != regex.subject()) {
            regex.execute(newPattern, text, newCaseSensitive);
            pattern = newPattern;
            caseSensitive = newCaseSensitive;
            hasRegex = true;
        }
        return regex;
    }

    // Parses again only when the text differs from the last page parsed. `page` keeps its own copy
    // of the text so the next call can compare against it.
    const HtmlDocument& parse(const Text& text) {
        if (!document || text != page) {
            document = std::make_unique<HtmlDocument>(text);
            page = text;
        }
        return *document;
    }
};

StepContext::StepContext(const StepValues& values, Text pageUrl)
    : values_(values), pageUrl_(std::move(pageUrl)) {}

// Created on first use, so lists that only remove or replace never allocate a regex or an HTML
// document.
StepContext::Cache& StepContext::cache() {
    if (!cache_)
        cache_ = std::make_unique<Cache>();
    return *cache_;
}

// Checks every argument and both sides of every pair for "${". An unclosed "${" also counts, even
// though expand copies it unchanged.
bool namesValues(const Steps& steps) {
    for (const Step& step : steps) {
        for (const Text& arg : step.args) {
            if (arg.find("${") != Text::npos)
                return true;
        }
        for (const auto& [find, replacement] : step.pairs) {
            if (find.find("${") != Text::npos || replacement.find("${") != Text::npos)
                return true;
        }
    }
    return false;
}

StepContext::~StepContext() = default;

Text StepContext::expand(const Text& text) const {
    std::size_t open = text.find("${");
    if (open == Text::npos)
        return text;
    Text out;
    // The count of bytes of `text` already dealt with; each reference moves it past its closing
    // "}".
    std::size_t copied = 0;
    while (open != Text::npos) {
        const std::size_t close = text.find('}', open + 2);
        if (close == Text::npos)
            break;
        out.append(text, copied, open - copied);
        const std::string_view name(text.data() + open + 2, close - open - 2);
        if (name == "page") {
            out += pageUrl_;
        } else if (const auto found = values_.find(name); found != values_.end()) {
            out += found->second;
        }
        copied = close + 1;
        open = text.find("${", copied);
    }
    out.append(text, copied, Text::npos);
    return out;
}

namespace {

// The first of the 1-based `take` entries of `items` that is not empty, or empty.
Text firstTaken(const std::vector<Text>& items, const std::vector<int>& take) {
    // Entries outside 1..size are skipped. Example: take {3, 1} over {"", "x"} skips 3, then finds
    // item 1 empty, and returns empty. Take {1, 2} over the same items returns "x".
    for (int index : take) {
        if (index >= 1 && static_cast<std::size_t>(index) <= items.size() &&
            !items[static_cast<std::size_t>(index - 1)].empty())
            return items[static_cast<std::size_t>(index - 1)];
    }
    return {};
}

Text joined(const std::vector<Text>& items, const Text& joiner) {
    Text out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += joiner;
        out += items[i];
    }
    return out;
}

// The link of the hit named `title`, else of the first whose name holds it, else the first.
Text pickHit(const std::vector<std::pair<Text, Text>>& hits, const Text& title) {
    if (hits.empty())
        return {};
    // Both sides are trimmed before the exact comparison. The containment pass is skipped for an
    // empty title, because every name would contain it.
    const Text wanted = trimBlanks(title);
    for (const auto& [link, name] : hits) {
        if (trimBlanks(name) == wanted)
            return link;
    }
    for (const auto& [link, name] : hits) {
        if (!wanted.empty() && containsText(name, wanted))
            return link;
    }
    return hits.front().first;
}

// Matches either attribute, so og: properties and name= metas are found by the same step.
Text metaExpression(const Text& field) {
    return "//meta[@property='" + field + "' or @name='" + field + "']/@content";
}

}  // namespace

namespace {

Text stepArg(const StepContext& context, const Step& step, std::size_t i) {
    return i < step.args.size() ? context.expand(step.args[i]) : Text{};
}

// The steps from `first` on.
std::optional<Text> runStepsFrom(const Steps& steps, std::size_t first, Text text,
                                 StepContext& context) {
    // Each argument is expanded when it is read. An index past the end of args reads as empty
    // text.
    auto arg = [&context](const Step& step, std::size_t i) { return stepArg(context, step, i); };
    for (std::size_t at = first; at < steps.size(); ++at) {
        const Step& step = steps[at];
        switch (step.kind) {
            case StepKind::Between:
                text = textBetween(text, arg(step, 0), arg(step, 1), 1, step.ignoreCase);
                break;
            case StepKind::BetweenAll: {
                std::vector<Text> pieces;
                // Piece matching is case-sensitive only when ignoreCase is unset and caseSensitive
                // is set.
                textBetweenAll(text, arg(step, 0), arg(step, 1), pieces, false, false,
                               !step.ignoreCase && step.caseSensitive);
                text = step.all ? joined(pieces, step.joiner) : firstTaken(pieces, step.take);
                break;
            }
            case StepKind::Match:
                // Through the cache, several match steps that cut different groups out of one page
                // with one pattern run it once. A missing match or group gives empty text.
                text = context.cache()
                           .run(arg(step, 0), step.caseSensitive, text)
                           .subMatch(step.n, step.group);
                break;
            case StepKind::NeedMatches:
                // The text passes through unchanged; only the count of the cached run decides
                // whether the list goes on.
                if (context.cache().run(arg(step, 0), step.caseSensitive, text).matchCount() <
                    step.n)
                    return std::nullopt;
                break;
            case StepKind::Remove:
                for (std::size_t i = 0; i < step.args.size(); ++i)
                    text = replaceText(text, arg(step, i), {}, step.ignoreCase);
                break;
            case StepKind::Replace:
                for (const auto& [find, replacement] : step.pairs) {
                    text = replaceText(text, context.expand(find), context.expand(replacement),
                                       step.ignoreCase);
                }
                break;
            case StepKind::RegexReplace:
                for (const auto& [pattern, replacement] : step.pairs) {
                    // Each pair uses its own RegexObject instead of the cache. The text stays as
                    // it was when the pattern is refused or finds nothing. Only the pattern is
                    // expanded: the replacement reaches replaceMatches as written, $1 references
                    // included.
                    RegexObject regex;
                    if (regex.execute(context.expand(pattern), text, step.caseSensitive) &&
                        regex.matchCount() > 0)
                        text = regex.replaceMatches(replacement);
                }
                break;
            case StepKind::Trim:
                text = trimBlanks(text);
                break;
            case StepKind::UpToLastSlash: {
                const int last = findLastText(text, "/");
                // A text without any "/" becomes empty.
                text = last < 0 ? Text{} : leftBytes(text, last);
                break;
            }
            case StepKind::Prefix:
                // args[1] is consulted only when hasUnless is set. Otherwise the prefix is always
                // added.
                if (!step.hasUnless || !containsText(text, arg(step, 1)))
                    text = arg(step, 0) + text;
                break;
            case StepKind::Suffix:
                text += arg(step, 0);
                break;
            case StepKind::Split:
                text = firstTaken(splitText(text, arg(step, 0)), step.take);
                break;
            case StepKind::XPath:
            case StepKind::Meta: {
                // The text is parsed through the cache, so several xpath or meta fields read from
                // one page parse it once. The step's result replaces the text, so a following
                // XPath step parses anew.
                const Text expression =
                    step.kind == StepKind::Meta ? metaExpression(arg(step, 0)) : arg(step, 0);
                const std::vector<Text> items =
                    context.cache().parse(text).select(expression, step.html);
                text = step.all ? joined(items, step.joiner) : firstTaken(items, step.take);
                break;
            }
            case StepKind::Resolve:
                // An empty text stays empty, so a later need step can still stop the list.
                if (!text.empty())
                    text = resolveLink(context.pageUrl(), text);
                break;
            case StepKind::Need:
                if (text.empty())
                    return std::nullopt;
                break;
            case StepKind::Default:
                if (text.empty())
                    return arg(step, 0);
                break;
            case StepKind::Set:
                text = arg(step, 0);
                break;
            case StepKind::Pick:
                // The title comes from the values. With no title value it expands to empty, so the
                // first hit with a blank name wins, and otherwise the first hit does.
                text = pickHit(context.cache().parse(text).selectPairs(arg(step, 0), arg(step, 1),
                                                                       arg(step, 2)),
                               context.expand("${title}"));
                break;
        }
    }
    return text;
}

}  // namespace

std::optional<Text> runSteps(const Steps& steps, Text text, StepContext& context) {
    return runStepsFrom(steps, 0, std::move(text), context);
}

// Only a first step of between or match runs over the caller's page. Any other first step falls
// back to cutText, which takes the page by value. The remaining steps then run from index 1 over
// the cut piece, and a stopped list gives empty text.
Text cutTextOf(const Steps& steps, const Text& page, StepContext& context) {
    if (steps.empty())
        return page;
    const Step& step = steps.front();
    Text first;
    if (step.kind == StepKind::Between) {
        first = textBetween(page, stepArg(context, step, 0), stepArg(context, step, 1), 1,
                            step.ignoreCase);
    } else if (step.kind == StepKind::Match) {
        first = context.cache()
                    .run(stepArg(context, step, 0), step.caseSensitive, page)
                    .subMatch(step.n, step.group);
    } else {
        return cutText(steps, page, context);
    }
    std::optional<Text> out = runStepsFrom(steps, 1, std::move(first), context);
    return out ? std::move(*out) : Text{};
}

// The names used in definition files. "step" covers a value outside the listed kinds.
const char* stepName(StepKind kind) {
    switch (kind) {
        case StepKind::Between:
            return "between";
        case StepKind::BetweenAll:
            return "between_all";
        case StepKind::Match:
            return "match";
        case StepKind::NeedMatches:
            return "need_matches";
        case StepKind::Remove:
            return "remove";
        case StepKind::Replace:
            return "replace";
        case StepKind::RegexReplace:
            return "regex_replace";
        case StepKind::Trim:
            return "trim";
        case StepKind::UpToLastSlash:
            return "up_to_last_slash";
        case StepKind::Prefix:
            return "prefix";
        case StepKind::Suffix:
            return "suffix";
        case StepKind::Split:
            return "split";
        case StepKind::XPath:
            return "xpath";
        case StepKind::Meta:
            return "meta";
        case StepKind::Resolve:
            return "resolve";
        case StepKind::Need:
            return "need";
        case StepKind::Default:
            return "default";
        case StepKind::Set:
            return "set";
        case StepKind::Pick:
            return "pick";
    }
    return "step";
}

std::optional<Text> runStepsTraced(const Steps& steps, Text text, StepContext& context,
                                   std::optional<StepFailure>& failure) {
    // Each step runs as a one-step list, so its input can be seen, while the context's cache still
    // carries over between steps. A step counts as lost when it stops the list or turns a
    // non-empty text empty. Only the first lost step is recorded, and a failure the caller passed
    // in is kept. Example: for [between, trim, need] where between finds nothing, step 1 is
    // recorded with the page as its input. Trim over the empty text is not counted, and need then
    // stops the list.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::optional<Text> out = runSteps(Steps{step}, text, context);
        const bool lost = !out || (out->empty() && !text.empty());
        if (lost && !failure)
            failure = StepFailure{static_cast<int>(i + 1), stepName(step.kind), text};
        if (!out)
            return std::nullopt;
        // A default that filled an empty text ends the list, as it does in runSteps.
        if (step.kind == StepKind::Default && text.empty())
            return out;
        text = std::move(*out);
    }
    return text;
}

// Turns a stopped list into the empty text, for callers that do not tell "stopped" apart from
// "empty".
Text cutText(const Steps& steps, Text text, StepContext& context) {
    std::optional<Text> out = runSteps(steps, std::move(text), context);
    return out ? std::move(*out) : Text{};
}

}  // namespace pel
