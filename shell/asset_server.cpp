/*
 * Maps a request path to one embedded file and builds the answer. The path is trimmed,
 * percent-decoded and looked up with fallbacks. A hit is answered with the file's bytes and
 * headers, and any failure gets status 500 with a plain-text reason. The helpers keep no state;
 * only the context's asset table, page origin and policy are read.
 */
#include "shell/asset_server.h"

#include <algorithm>
#include <optional>

#include "base/log.h"
#include "base/percent.h"

namespace shell {

namespace {

const config::EmbeddedFile* find_file(const config::AssetTable& table, std::string_view path) {
    auto it = std::ranges::find(table, path, &config::EmbeddedFile::path);
    return it == table.end() ? nullptr : &*it;
}

// The lookup with its fallbacks: the path, then ".html", then "/index.html", then the main page.
const config::EmbeddedFile* resolve(const config::AssetTable& table, const std::string& path) {
    if (auto* file = find_file(table, path)) return file;
    auto& log = orvenko::log::target("orvenko_core::assets");
    // For "/docs/" the caller passes "docs", so after "docs" the candidates are "docs.html",
    // "docs/index.html" and then "index.html". A path that misses everything falls to the main
    // page, so nullptr comes only when the table has none of these.
    for (const std::string& candidate : {path + ".html", path + "/index.html", std::string("index.html")}) {
        log.debug("asset {} not found, trying {}", path, candidate);
        if (auto* file = find_file(table, candidate)) return file;
    }
    return nullptr;
}

AssetAnswer failure(std::string text) {
    AssetAnswer answer;
    answer.status = 500;
    answer.content_type = "text/plain";
    answer.error_text = std::move(text);
    return answer;
}

}  // namespace

AssetAnswer serve_embedded_file(const config::AppContext& context, std::string_view request_path) {
    // Only one trailing slash goes, and it goes before decoding, so an encoded slash at the end
    // stays; "/" becomes empty here and then "index.html".
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    auto decoded = orvenko::percent_decode(request_path);
    if (!decoded) return failure("invalid percent-encoding in path");
    std::string& path = *decoded;
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const config::EmbeddedFile* file = resolve(context.assets, path);
    if (file == nullptr) return failure("asset not found: " + path);

    AssetAnswer answer;
    answer.content_type = std::string(file->content_type);
    answer.body = file->bytes;
    answer.headers.emplace_back("Content-Type", answer.content_type);
    answer.headers.emplace_back("Access-Control-Allow-Origin", context.page_origin);
    if (file->content_type == "text/html")
        answer.headers.emplace_back("Content-Security-Policy", context.content_security_policy);
    return answer;
}

}  // namespace shell
