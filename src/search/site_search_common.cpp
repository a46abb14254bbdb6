#include "search/site_search_common.h"

#include "net/fetch_page.h"
#include "net/url_parts.h"
#include "search/search_run.h"

namespace pel {

SearchProgressGuard::~SearchProgressGuard() {
    // A destructor must not throw; the progress step is all that matters here.
    try {
        advanceSearchProgress(app_);
    } catch (...) {
    }
}

Text fetchForeignText(AppState& app, const Text& url) {
    if (!isFetchableAddress(url)) {
        return {};
    }
    return textFromBytes(app.fetch(url));
}

Text fetchForeignTextAnyStatus(AppState& app, const Text& url) {
    if (!isFetchableAddress(url)) {
        return {};
    }
    return textFromBytes(app.fetchAnyStatus(url));
}

Bytes fetchForeignBytes(AppState& app, const Text& url, int method, const Text& form,
                        const Text& headers, bool anyStatus) {
    if (!isFetchableAddress(url))
        return {};
    if (form.empty() && headers.empty())
        return anyStatus ? app.fetchAnyStatus(url) : app.fetch(url, method);
    FetchOptions options;
    options.method = method;
    options.postText = form;
    options.headers = headers;
    options.cookieJar = &app.cookieJar;
    options.handlePool = &app.handlePool;
    options.limits = app.settings.net;
    Bytes body = fetchPage(url, options);
    if (!anyStatus && !isSuccessStatus(options.status))
        return {};  // an error page is no page
    return body;
}

}  // namespace pel
