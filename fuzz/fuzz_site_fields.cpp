// The built-in sites' search cuts on arbitrary pages, run through the site engine: the hit,
// the book steps and every field. No crash, and a field is never longer than the page it was
// cut from (plus the fixed texts a cut may add).
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "sites/site_engine.h"

using namespace pel;

namespace {

// Site 3 appends "/" to its book address; site 6 turns line breaks into CR LF, and the
// introductions fall back to fixed texts of a few dozen bytes.
constexpr size_t kSlack = 64;

void checkLength(const Text& field, const Text& page) {
    if (field.size() > 2 * page.size() + kSlack)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AppSettings settings = buildSettings();
    fuzz::FuzzInput in(data, size);
    const SiteDefinition* site = builtInSite(1 + in.number(6));
    if (!site)
        std::abort();
    const Text page = in.remaining();
    StepValues values = siteStepValues(*site, settings.sites, settings.marks);
    StepContext context(values);
    const Text hit = cutText(site->search.hit, page, context);
    checkLength(hit, page);
    const std::optional<Text> book = runSteps(site->book, page, context);
    if (!book)
        return 0;
    // A field that reads a page of its own reads this one again.
    const FieldFetcher fetch = [&page](const Text&, PageCharset) { return page; };
    const FieldSources sources{&*book, &hit, &hit};
    for (const FieldRules* rules : {&site->bookName, &site->author, &site->latestChapter,
                                    &site->introduction, &site->cover, &site->bookUrl}) {
        checkLength(cutField(*rules, sources, context, fetch), page);
    }
    return 0;
}
