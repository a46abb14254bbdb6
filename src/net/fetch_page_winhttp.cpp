/*
 * Runs one request on a libcurl easy handle made for this call and reports it through the
 * WinHttpRequest fields. The URL is checked first, then the options are set step by step, and each
 * failing step returns at once with its own numbered status text. The transfer fills a header
 * collector and a body sink. Afterwards the status code, status line, normalised headers,
 * Set-Cookie items and last Location are filled in. The body is then returned as text, re-decoded
 * to GBK when a meta tag names another charset.
 */
#include "net/fetch_page_winhttp.h"

#include <curl/curl.h>

#include <memory>

#include "net/curl_handles.h"
#include "net/net_limits.h"
#include "net/request_headers.h"
#include "net/request_target.h"
#include "net/response_headers.h"
#include "net/transfer.h"
#include "text/encoding.h"
#include "text/regex_object.h"

namespace pel {

namespace {

// Deleter for the parsed-URL object, so curl_url_cleanup runs on every return path of urlParses.
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Whether the URL splits into an http or https scheme, a host and the rest.
bool urlParses(const Text& url, bool& secure) {
    std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    if (!parts ||
        curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return false;
    }
    char* scheme = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return false;
    }
    const Text name(scheme);
    curl_free(scheme);
    char* host = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return false;
    }
    // An empty host counts as unparsed, just like a scheme other than http or https. `secure` is
    // assigned once scheme and host were read, even when false is then returned.
    const bool hasHost = host[0] != '\0';
    curl_free(host);
    secure = name == "https";
    return hasHost && (secure || name == "http");
}

bool setLong(CURL* h, CURLoption option, long value) {
    return curl_easy_setopt(h, option, value) == CURLE_OK;
}

// libcurl copies string options, so the Text only has to live until this call returns.
bool setText(CURL* h, CURLoption option, const Text& value) {
    return curl_easy_setopt(h, option, value.c_str()) == CURLE_OK;
}

// A transfer failure before the final response's header block: either the request never
// went out (no connection, refused, not resolved, TLS failed, send failed), or it went out
// and no answer came (time-out, nothing, a broken answer, a redirect that led nowhere).
bool requestWentOut(CURL* h, CURLcode rc, const net::HeaderCollector& collector) {
    // A seen header block of the final response proves that the request went out.
    if (collector.sawResponse()) {
        return true;
    }
    // The pretransfer time stays 0 when curl never got ready to send, and also when the getinfo
    // call fails. A send error after that point still counts as never sent (711).
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0 && rc != CURLE_SEND_ERROR;
}

Text charsetDecoded(const Bytes& body, const Text& page) {
    // Captures the name after "charset=", skipping one optional quote or other non-word character.
    // For example, `<meta charset="utf-8">` yields "utf-8".
    static const Text kPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
    RegexObject regex;
    if (!regex.execute(kPattern, leftBytes(page, 1024))) {
        return page;
    }
    const Text charset = regex.subMatch(1, 1);
    // Only these exact lower-case names, or no name at all, leave the text unconverted.
    if (charset.empty() || charset == "gbk" || charset == "gb2312") {
        return page;
    }
    Text decoded;
    // A charset that cannot be decoded gives back the page text as it came.
    if (!decodeToGbk(body, charset, decoded)) {
        return page;
    }
    return textFromBytes(decoded);
}

}  // namespace

Text fetchPageWinHttp(WinHttpRequest& request) {
    // Function-local statics: each failure text is built once, on the first call.
    static const Text k701 = gbk("701 解析URL地址失败!");
    static const Text k702 = gbk("702 创建WinHttp会话失败!");
    static const Text k705 = gbk("705 设置超时时间失败!");
    static const Text k707 = gbk("707 设置代理凭证失败!");
    static const Text k708 = gbk("708 禁止自动设置Cookies失败!");
    static const Text k709 = gbk("709 重定向设置失败!");
    static const Text k710 = gbk("710 设置协议头失败!");
    static const Text k711 = gbk("711 发送请求失败!");
    static const Text k712 = gbk("712 服务器未响应!");
    static const Text k713 = gbk("713 读取数据失败!");
    // Index 3 is PUT. A method outside 0 to 3 falls back to GET further down.
    static const char* const kVerbs[] = {"GET", "POST", "HEAD", "PUT"};
    // Default limits: only maxRedirects and maxBodyBytes are taken from them. The timeouts come
    // from the request instead.
    const NetLimits limits;

    // Reset first so that every early return reports 0.
    request.statusCode = 0;
    const net::RequestTarget target = net::requestTarget(request.url);
    bool secure = false;
    if (!urlParses(target.curlUrl, secure)) {
        request.statusText = k701;
        return {};
    }
    net::EasyHandle handle(curl_easy_init());
    if (!handle) {
        request.statusText = k702;
        return {};
    }
    CURL* h = handle.get();
    const net::TransferPlan plan{
        !request.noRedirect, limits.maxRedirects, request.proxy,      secure,
        request.method == 1, target.rawPath,      target.rawAbsolute, request.totalTimeoutMs};
    net::HeaderCollector collector(plan.follow);
    net::BodySink sink;
    sink.maxBytes = limits.maxBodyBytes;
    const int method = (request.method < 0 || request.method > 3) ? 0 : request.method;
    const Bytes body = request.postText;

    // A failure in any of these basic options reports 702, the same text as a handle that could
    // not be created.
    if (!net::applyCommonOptions(h) || !setText(h, CURLOPT_URL, target.curlUrl) ||
        !net::applyMethod(h, kVerbs[method], body) || !net::applyTransferPlan(h, plan) ||
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &net::HeaderCollector::onHeader) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &net::BodySink::write) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) != CURLE_OK) {
        request.statusText = k702;
        return {};
    }

    // The same bound for each phase: resolve and connect together, then sending and
    // receiving as "no byte for this long".
    const long timeoutMs =
        request.timeoutSeconds > 0 ? static_cast<long>(request.timeoutSeconds) * 1000 : 30000;
    if (!setLong(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) ||
        !setLong(h, CURLOPT_LOW_SPEED_LIMIT, 1L) ||
        !setLong(h, CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000)) {
        request.statusText = k705;
        return {};
    }

    // Credentials are set only when both user and password are non-empty; with either one empty,
    // none are sent. Server and proxy failures both report 707.
    if (!request.serverUser.empty() && !request.serverPassword.empty() &&
        !(setLong(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
          setText(h, CURLOPT_USERNAME, request.serverUser) &&
          setText(h, CURLOPT_PASSWORD, request.serverPassword))) {
        request.statusText = k707;
        return {};
    }
    if (!request.proxyUser.empty() && !request.proxyPassword.empty() &&
        !(setLong(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
          setText(h, CURLOPT_PROXYUSERNAME, request.proxyUser) &&
          setText(h, CURLOPT_PROXYPASSWORD, request.proxyPassword))) {
        request.statusText = k707;
        return {};
    }
    // Given cookies switch the handle's own cookie engine on for this request (cookies set
    // during redirects go back); without them the handle keeps no cookies at all.
    if (request.cookies && !setText(h, CURLOPT_COOKIEFILE, "")) {
        request.statusText = k708;
        return {};
    }
    if (request.noRedirect && !setLong(h, CURLOPT_FOLLOWLOCATION, 0L)) {
        request.statusText = k709;
        return {};
    }

    net::HeaderList headerList;
    const Text block = net::winHttpHeaderBlock(request.headers, request.cookies);
    if (!net::winHttpHeaderList(block, headerList) ||
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get()) != CURLE_OK) {
        request.statusText = k710;
        return {};
    }

    const CURLcode rc = net::performTransfer(h, plan, sink).rc;
    bool readFailed = false;
    // Without a complete final header block, the request fails with 711 or 712 and an empty
    // result. With the block complete but a failed transfer, it is 713 and the bytes so far are
    // kept.
    if (rc != CURLE_OK || !collector.finalComplete()) {
        if (!collector.finalComplete()) {
            request.statusText = requestWentOut(h, rc, collector) ? k712 : k711;
            return {};
        }
        // The answer arrived and its body broke off: the bytes so far are kept, and the
        // failure stays visible in the status.
        readFailed = true;
        request.statusText = k713;
    }

    // Read after a 713 too. This is the code of the last response, after redirects.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &request.statusCode);
    const Text raw = collector.block();
    if (!readFailed) {
        // The status line from the tenth character on, which for "HTTP/1.1 200 OK" is "200 OK". A
        // 713 keeps its failure text instead.
        const Text firstLine = raw.substr(0, raw.find("\r\n"));
        request.statusText = substrAt(firstLine, 10, static_cast<int>(firstLine.size()));
    }
    request.responseHeaders = net::normaliseSetCookie(raw);
    // Items are appended to what cookiesOut already held. The last two characters, the separator
    // after the final item, are cut when any item was added.
    if (net::appendCookieItems(request.responseHeaders, request.cookiesOut) > 0) {
        request.cookiesOut.resize(request.cookiesOut.size() - 2);
    }
    bool hasLocation = false;
    Text location = net::lastLocation(request.responseHeaders, hasLocation);
    // Assigned only when a Location line exists, so otherwise redirectLocation keeps its earlier
    // value.
    if (hasLocation) {
        request.redirectLocation = std::move(location);
    }

    // The raw bytes stay in responseBody; only the returned text is decoded.
    request.responseBody = std::move(sink.body);
    return charsetDecoded(request.responseBody, textFromBytes(request.responseBody));
}

}  // namespace pel
