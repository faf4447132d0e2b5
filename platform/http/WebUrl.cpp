/*
 * Decides by plain text checks whether a string is an http or https address with a host.
 * schemeLength measures the scheme and hostFollows looks at what comes after it, a length of 0
 * meaning that the scheme did not match. Only text that passes both goes on to libcurl's parser,
 * which picks out the host.
 */
#include "platform/http/WebUrl.h"

#include <curl/curl.h>

#include <memory>

namespace platform {

namespace {

// The length of the scheme with its "://" when `url` starts with `scheme` (in lower case) in any
// letter case; 0 otherwise.
std::size_t schemeLength(std::string_view url, std::string_view scheme) {
    if (url.size() < scheme.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (folded != scheme[i]) {
            return 0;
        }
    }
    return scheme.size();
}

bool hostFollows(std::string_view url, std::size_t at) {
    if (at == 0 || url.size() <= at) {
        return false;
    }
    if (std::string_view("/?#:@").find(url[at]) != std::string_view::npos) {
        return false;
    }
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartFree {
    void operator()(char* part) const { curl_free(part); }
};

}  // namespace

bool isHttpsUrl(std::string_view url) {
    return hostFollows(url, schemeLength(url, "https://"));
}

bool isWebUrl(std::string_view url) {
    return isHttpsUrl(url) || hostFollows(url, schemeLength(url, "http://"));
}

std::optional<std::string> webUrlHost(std::string_view url) {
    if (!isWebUrl(url)) {
        return std::nullopt;
    }
    const std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* rawHost = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // libcurl allocates the part, so it must go back through curl_free; the returned string is a
    // copy.
    const std::unique_ptr<char, PartFree> host(rawHost);
    if (host == nullptr || *host == '\0') {
        return std::nullopt;
    }
    return std::string(host.get());
}

}  // namespace platform
