/*
 * Checks a command-line argument against the program's link schemes with curl's URL parser and
 * announces an accepted link. The parser handle and each returned text are released through
 * unique_ptr deleters. take_arguments keeps the link and passes it to each listener as a
 * one-element JSON array.
 */
#include "shell/deep_link_facility.h"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "base/json_text.h"

namespace shell {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> part_of(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    // A part the URL lacks, or one curl cannot return, yields none; the returned text is released
    // with curl_free when its wrapper goes.
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, TextFree> text(raw);
    return std::string(text.get());
}

}  // namespace

std::optional<std::string> parse_deep_link(std::string_view text, const std::vector<std::string_view>& schemes) {
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url) return std::nullopt;
    // The program's schemes are unknown to the parser, so it is told to accept any scheme.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part_of(url.get(), CURLUPART_SCHEME);
    if (!scheme || std::ranges::find(schemes, std::string_view(*scheme)) == schemes.end()) return std::nullopt;
    return part_of(url.get(), CURLUPART_URL);
}

void DeepLinkFacility::take_arguments(const std::vector<std::string>& args) {
    // For {program, link} the link is tested. With no extra argument, or with two, nothing changes
    // and no listener runs.
    if (args.size() != 2) return;
    auto link = parse_deep_link(args[1], m_schemes);
    if (!link) return;
    m_current = *link;
    std::string payload = "[";
    orvenko::append_json_string(payload, *link);
    payload += ']';
    for (const auto& listener : m_listeners) listener(payload);
}

}  // namespace shell
