/*
 * Decides whether a folder holds certificates under hash names, as libcurl's CA-path lookup reads
 * them. A folder qualifies when at least one entry has such a name. The system folder is the CA
 * path a fresh libcurl handle reports, returned only when it qualifies and empty otherwise.
 */
#include "net/trust_store.h"

#include <curl/curl.h>

#include <cctype>
#include <string_view>
#include <system_error>

#include "net/curl_handles.h"

namespace pel {

namespace {

// Eight hex digits, a dot, then one or more decimal digits, as in "1a2b3c4d.0". The size of at
// least 10 guarantees a digit after the dot.
bool isHashName(std::string_view name) {
    if (name.size() < 10 || name[8] != '.')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool ok = i < 8 ? std::isxdigit(c) != 0 : i == 8 || std::isdigit(c) != 0;
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

bool isHashedCertificateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A missing or unreadable folder does not qualify.
    if (error)
        return false;
    for (const auto& entry : entries) {
        if (isHashName(entry.path().filename().string()))
            return true;
    }
    return false;
}

std::string systemCertificateFolder() {
    net::EasyHandle handle(curl_easy_init());
    if (!handle)
        return {};
    char* folder = nullptr;
    // libcurl gives null when it has no default CA path.
    if (curl_easy_getinfo(handle.get(), CURLINFO_CAPATH, &folder) != CURLE_OK || folder == nullptr)
        return {};
    const std::string path(folder);
    return isHashedCertificateFolder(path) ? path : std::string();
}

}  // namespace pel
