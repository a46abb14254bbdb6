// The step language: a field, a gate, an index section or a chapter's cleaning is a short list
// of steps, each taking the text the step before gave. Texts are GBK. Arguments may name
// values of the site and of the run as ${name} (see StepValues).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace pel {

enum class StepKind {
    Between,        // args[0] .. args[1]: the text between the first pair (textBetween)
    BetweenAll,     // args[0] .. args[1]: every trimmed piece (textBetweenAll), piece `take`
    Match,          // args[0]: a pattern; group `group` of match `n`
    NeedMatches,    // args[0]: a pattern; the text passes when it matches `n` times, else stop
    Remove,         // every args[i] removed, in order
    Replace,        // pairs: each first replaced by its second, in order
    RegexReplace,   // pairs: each pattern's matches replaced ($1 names a group), in order
    Trim,           // leading and trailing blanks (spaces and full-width spaces) taken off
    UpToLastSlash,  // up to and including the last "/"; empty without one
    Prefix,         // args[0] put in front, unless the text contains args[1] (when given)
    Suffix,         // args[0] put after
    Split,          // pieces between args[0]; the first of the pieces `take` that is not empty
    XPath,          // args[0]: an XPath 1.0 over the text parsed as HTML; item `take` or all
    Meta,           // args[0]: the content of <meta property|name="args[0]">
    Resolve,        // a link made whole against the page's address
    Need,           // an empty text stops the list (a gate fails, a field comes out empty)
    Default,        // an empty text becomes args[0], and the steps after it are skipped
    Set,            // the text becomes args[0]
    Pick,           // args: an XPath of hits, the link and the name of each (relative): the
                    // link of the hit named as the searched title (${title}), else of the
                    // first whose name holds it, else of the first hit
};

struct Step {
    StepKind kind = StepKind::Between;
    std::vector<Text> args;
    std::vector<std::pair<Text, Text>> pairs;
    std::vector<int> take{1};  // pieces, items: 1-based; the first not empty wins
    int n = 1;                 // match number, or the least count of matches
    int group = 1;
    bool ignoreCase = false;     // markers, removals, replacements
    bool caseSensitive = false;  // patterns (which ignore letter case unless told)
    bool html = false;           // XPath: an element's inner HTML instead of its text
    bool all = false;            // XPath: every item, joined by `joiner`
    Text joiner{"\r\n"};
    bool hasUnless = false;  // Prefix: args[1] holds the text that keeps it off
};
using Steps = std::vector<Step>;

// The values ${name} stands for. Unknown names are refused when a definition is loaded.
using StepValues = std::map<std::string, Text, std::less<>>;

// The names a definition may use in its step arguments.
bool isKnownStepValue(std::string_view name);

// What a list of steps runs against: the values, the page's address (for links) and a cache
// of the last pattern run and of the last page parsed, so that several fields cut from one
// page by one pattern or by XPath parse it once.
class StepContext {
  public:
    explicit StepContext(const StepValues& values, Text pageUrl = {});
    ~StepContext();
    StepContext(const StepContext&) = delete;
    StepContext& operator=(const StepContext&) = delete;

    const StepValues& values() const { return values_; }
    const Text& pageUrl() const { return pageUrl_; }
    void setPageUrl(Text url) { pageUrl_ = std::move(url); }

    // ${name} in `text` replaced by its value (an unknown name by nothing).
    Text expand(const Text& text) const;

    struct Cache;
    // Made on first use: a list of plain removals never needs one.
    Cache& cache();

  private:
    const StepValues& values_;
    Text pageUrl_;
    std::unique_ptr<Cache> cache_;
};

// Runs the steps over the text. Empty when a "need" step stopped the list.
std::optional<Text> runSteps(const Steps& steps, Text text, StepContext& context);

// The name a definition file gives the step.
const char* stepName(StepKind kind);

// Where a list of steps came to nothing: the step (1-based), its name and the text it was
// given.
struct StepFailure {
    int step = 0;
    std::string name;
    Text input;
};

// cutText over a text the caller keeps: a first step that cuts (between, match) reads it where
// it lies, so a whole page is not copied only to be cut down.
Text cutTextOf(const Steps& steps, const Text& page, StepContext& context);

// runSteps, noting the first step that turned a text into nothing (or stopped the list).
std::optional<Text> runStepsTraced(const Steps& steps, Text text, StepContext& context,
                                   std::optional<StepFailure>& failure);

// True when an argument of the steps names a ${value}.
bool namesValues(const Steps& steps);

// runSteps, with a stopped list giving the empty text.
Text cutText(const Steps& steps, Text text, StepContext& context);

}  // namespace pel
