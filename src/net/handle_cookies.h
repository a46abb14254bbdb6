// Moving cookies between the process-wide jar and one handle's private cookie engine.
// Internal to the HTTP layer.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace pel::net {

// Switches the handle's cookie engine on holding `lines`: whatever it held from an earlier
// request is dropped first (a reset handle keeps its cookies). A handle whose last answer set
// curl's most cookies a response may set (50) takes no new ones until its next transfer, so
// what it really holds is heldCookies(), not `lines`.
bool giveCookies(CURL* handle, const std::vector<std::string>& lines);

// What the handle's cookie engine holds now, as cookie-file lines.
std::vector<std::string> heldCookies(CURL* handle);

// The host a request to `curlUrl` goes to, lower-cased, as curl reads it; empty when curl
// cannot parse the address.
std::string requestHost(const std::string& curlUrl);

}  // namespace pel::net
