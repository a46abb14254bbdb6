// The chapter list cut from an arbitrary index page, for sites 2..6: no crash, never more
// chapters than the page has bytes, and every record still empty.
#include <cstdlib>

#include "download/chapter_index.h"
#include "fuzz/fuzz_input.h"

using namespace pel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SiteTable buildSites = buildSettings().sites;
    fuzz::FuzzInput in(data, size);
    const int site = 2 + in.number(5);
    SiteTable sites = buildSites;
    sites.baseUrl[2] = in.text();
    sites.domainMarker[2] = in.text();
    const Text bookUrl = in.text();
    const Text page = in.remaining();
    const std::vector<Chapter> chapters = chaptersFromIndex(site, page, bookUrl, sites);
    if (chapters.size() > page.size())
        std::abort();
    for (const Chapter& chapter : chapters) {
        if (!chapter.text.empty())
            std::abort();
    }
    return 0;
}
