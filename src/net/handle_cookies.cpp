#include "net/handle_cookies.h"

#include <memory>

#include "text/ascii.h"

namespace pel::net {

bool giveCookies(CURL* handle, const std::vector<std::string>& lines) {
    bool ok = curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL") == CURLE_OK;
    for (const std::string& line : lines) {
        ok = ok && curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
    }
    // An empty line adds no cookie and switches the engine on, also for an empty jar. (Not
    // CURLOPT_COOKIEFILE: curl_easy_reset loses the file list it keeps, a leak per call.)
    return ok && curl_easy_setopt(handle, CURLOPT_COOKIELIST, "") == CURLE_OK;
}

std::vector<std::string> heldCookies(CURL* handle) {
    std::vector<std::string> lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return lines;
    }
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        lines.emplace_back(item->data);
    }
    curl_slist_free_all(list);
    return lines;
}

std::string requestHost(const std::string& curlUrl) {
    struct UrlCleanup {
        void operator()(CURLU* url) const { curl_url_cleanup(url); }
    };
    std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    char* host = nullptr;
    if (!parts ||
        curl_url_set(parts.get(), CURLUPART_URL, curlUrl.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
        curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    std::string name = lowerAscii(std::string(host));
    curl_free(host);
    return name;
}

}  // namespace pel::net
