#include "core/http.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/clock.h"
#include "base/curl_error.h"
#include "base/fatal.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/events.h"

namespace orvenko {

namespace {

constexpr std::size_t kErrorBodyCharacters = 200;

// A header value may hold any byte but the control characters (tab excepted); a line break in the
// version would otherwise smuggle headers into every request.
bool is_header_value(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// Far above any answer the service sends; past it an answer is refused rather than held.
constexpr JsonLimits kAnswerLimits{.max_bytes = Http::kMaxBodyBytes, .max_depth = Http::kMaxJsonDepth};

// A cached row that can no longer be read within the limits counts as no copy at all; the next
// good answer replaces it.
std::optional<FetchResult> usable_copy(const std::optional<CachedResponse>& row, FetchSource source) {
    if (!row) return std::nullopt;
    auto data = read_json(row->body, kAnswerLimits);
    if (!data) return std::nullopt;
    return FetchResult{std::move(*data), source, row->fetched_at};
}

// The age is taken modulo 2^64 and read as signed, so a row stamped in the future (the clock was
// set back) has a negative age and stays fresh.
bool is_fresh(std::int64_t fetched_at, std::chrono::milliseconds max_age, std::int64_t now) {
    auto age = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(fetched_at));
    return age < max_age.count();
}

// What one GET came to. A failure before the response head means the service could not be
// reached; one after it means the service answered and the transfer broke.
struct Exchange {
    enum class Outcome { NoResponse, BodyFailed, Complete };
    Outcome outcome = Outcome::NoResponse;
    long status = 0;
    std::string body;
    std::string error;
};

struct Transfer {
    CURL* easy = nullptr;
    bool head_complete = false;
    bool too_large = false;
    std::string body;
};

constexpr curl_off_t kMaxBody = static_cast<curl_off_t>(Http::kMaxBodyBytes);

// The status once `line` ends the final response head, else 0: an interim 1xx head is followed by
// the real one.
long final_head_status(CURL* easy, std::string_view line) {
    if (line != "\r\n" && line != "\n") return 0;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 ? status : 0;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    return fatal::run_or_end({"callback", "web answer head"}, [&] {
        auto& transfer = *static_cast<Transfer*>(user);
        if (final_head_status(transfer.easy, std::string_view(data, size * count)) != 0) transfer.head_complete = true;
        return size * count;
    });
}

// The body as decoded; a gzip answer may inflate far beyond what came over the wire.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    return fatal::run_or_end({"callback", "web answer body"}, [&]() -> std::size_t {
        auto& transfer = *static_cast<Transfer*>(user);
        if (transfer.body.size() + size * count > Http::kMaxBodyBytes) {
            transfer.too_large = true;
            return CURL_WRITEFUNC_ERROR;
        }
        transfer.body.append(data, size * count);
        return size * count;
    });
}

// The body as it comes over the wire, whether or not it announced its length.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    return fatal::run_or_end({"callback", "web answer progress"}, [&] {
        if (received <= kMaxBody) return 0;
        static_cast<Transfer*>(user)->too_large = true;
        return 1;
    });
}

// A streamed answer goes to its receiver as it comes; returning anything but the count given, or a
// progress value other than 0, makes libcurl end the transfer and close its connection.
struct StreamTransfer {
    CURL* easy = nullptr;
    Http::StreamReceiver* receiver = nullptr;
};

std::size_t on_stream_header(char* data, std::size_t size, std::size_t count, void* user) {
    return fatal::run_or_end({"callback", "streamed answer head"}, [&]() -> std::size_t {
        auto& transfer = *static_cast<StreamTransfer*>(user);
        long status = final_head_status(transfer.easy, std::string_view(data, size * count));
        if (status == 0) return size * count;
        return transfer.receiver->on_head(status) ? size * count : 0;
    });
}

std::size_t on_stream_body(char* data, std::size_t size, std::size_t count, void* user) {
    return fatal::run_or_end({"callback", "streamed answer body"}, [&]() -> std::size_t {
        auto& transfer = *static_cast<StreamTransfer*>(user);
        return transfer.receiver->on_body(std::string_view(data, size * count)) ? size * count : CURL_WRITEFUNC_ERROR;
    });
}

int on_stream_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return fatal::run_or_end({"callback", "streamed answer progress"},
                             [user] { return static_cast<StreamTransfer*>(user)->receiver->keep_going() ? 0 : 1; });
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

std::string_view to_string(FetchSource source) {
    switch (source) {
    case FetchSource::Live: return "live";
    case FetchSource::Cache: return "cache";
    case FetchSource::Stale: return "stale";
    }
    return "live";
}

nlohmann::ordered_json to_json(FetchResult result) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["data"] = std::move(result.data);
    json["source"] = to_string(result.source);
    json["fetchedAt"] = result.fetched_at;
    return json;
}

Result<std::string> resolve_url(std::string_view base, std::string_view path) {
    auto last = base.find_last_not_of('/');
    std::string_view trimmed = last == std::string_view::npos ? std::string_view{} : base.substr(0, last + 1);
    if (!path.empty() && path.front() == '/') return fmt::format("{}{}", trimmed, path);
    bool continues_base = path.size() > trimmed.size() && path.starts_with(trimmed) &&
                          (path[trimmed.size()] == '/' || path[trimmed.size()] == '?');
    if (path == trimmed || continues_base) return std::string(path);
    return fail(fmt::format("URL not allowed: only {} is reachable", trimmed));
}

// libcurl's state shared by every request: connections, DNS answers and TLS sessions, each kind
// behind its own lock since requests run on several threads at once. Cookies are not shared and
// never enabled, so none is stored.
struct Http::Client {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::string user_agent;
    long total_timeout_ms = 0;

    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { curl_share_cleanup(share); }

    static Result<std::unique_ptr<Client>> build(std::string_view version, std::chrono::milliseconds total_timeout);
    Exchange get(const std::string& url) const;
    Result<void> post_streamed(const std::string& url, const std::string& json_body,
                               Http::StreamReceiver& receiver) const;

private:
    // What every request of the client shares: its connections, HTTP/1.1 over http or https only,
    // the user agent, gzip, verified TLS, no redirects and no signals.
    void prepare(CURL* handle, const std::string& url, char* error_text) const;
};

void Http::Client::prepare(CURL* handle, const std::string& url, char* error_text) const {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals cannot time out a resolver on a pool thread, and must not hit the other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
}

Result<std::unique_ptr<Http::Client>> Http::Client::build(std::string_view version,
                                                          std::chrono::milliseconds total_timeout) {
    if (!is_header_value(version)) return fail(fmt::format("the version {:?} is not a valid header value", version));
    // curl_global_init is not thread-safe on every build; a function-local static runs it once.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) return fail(fmt::format("libcurl did not start: {}", curl_easy_strerror(started)));

    auto client = std::make_unique<Client>();
    client->user_agent = fmt::format("OrvenkoApp/{}", version);
    client->total_timeout_ms = static_cast<long>(total_timeout.count());
    client->share = curl_share_init();
    if (client->share == nullptr) return fail("libcurl could not make a share handle");

    auto lock = [](CURL*, curl_lock_data data, curl_lock_access, void* user) {
        fatal::run_or_end({"callback", "web client share lock"},
                          [&] { static_cast<Client*>(user)->locks[data].lock(); });
    };
    auto unlock = [](CURL*, curl_lock_data data, void* user) {
        fatal::run_or_end({"callback", "web client share unlock"},
                          [&] { static_cast<Client*>(user)->locks[data].unlock(); });
    };
    bool shared = curl_share_setopt(client->share, CURLSHOPT_LOCKFUNC, +lock) == CURLSHE_OK &&
                  curl_share_setopt(client->share, CURLSHOPT_UNLOCKFUNC, +unlock) == CURLSHE_OK &&
                  curl_share_setopt(client->share, CURLSHOPT_USERDATA, client.get()) == CURLSHE_OK &&
                  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
                  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!shared) return fail("libcurl refused to share connections, DNS answers and TLS sessions");
    return client;
}

Exchange Http::Client::get(const std::string& url) const {
    Exchange exchange;
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        exchange.error = "libcurl could not start a request";
        return exchange;
    }
    Transfer transfer;
    transfer.easy = easy.get();
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* handle = easy.get();
    prepare(handle, url, error_text.data());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, total_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, kMaxBody);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) {
        exchange.outcome = Exchange::Outcome::Complete;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &exchange.status);
        exchange.body = std::move(transfer.body);
        return exchange;
    }
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        exchange.outcome = Exchange::Outcome::BodyFailed;
        exchange.error = fmt::format("the answer is larger than {} bytes", Http::kMaxBodyBytes);
        return exchange;
    }
    exchange.outcome = transfer.head_complete ? Exchange::Outcome::BodyFailed : Exchange::Outcome::NoResponse;
    exchange.error = curl_error(code, error_text.data()).message;
    return exchange;
}

Result<void> Http::Client::post_streamed(const std::string& url, const std::string& json_body,
                                         Http::StreamReceiver& receiver) const {
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"), &curl_slist_free_all);
    // No "Expect: 100-continue" for a long conversation: the body goes out with the request head.
    // Appending to a list changes it in place, and leaves it as it was when it fails.
    bool listed = headers && curl_slist_append(headers.get(), "Expect:") != nullptr;
    if (!easy || !listed) return fail("libcurl could not start a request");
    StreamTransfer transfer{.easy = easy.get(), .receiver = &receiver};
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* handle = easy.get();
    prepare(handle, url, error_text.data());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json_body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, total_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_stream_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_stream_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_stream_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) return {};
    return fail(curl_error(code, error_text.data()));
}

Http::Http(std::string base, std::unique_ptr<Client> client) : m_base(std::move(base)), m_client(std::move(client)) {}

Http::~Http() = default;

std::shared_ptr<Http> Http::make(std::string base, std::string_view version, std::chrono::milliseconds total_timeout) {
    auto client = Client::build(version, total_timeout);
    if (!client) {
        log::target("orvenko_core::http").critical("cannot build the web client: {}", client.error().message);
        std::abort();
    }
    return std::shared_ptr<Http>(new Http(std::move(base), std::move(*client)));
}

Result<void> Http::post_streamed(std::string_view path, const std::string& json_body, StreamReceiver& receiver) const {
    auto url = resolve_url(path);
    if (!url) return std::unexpected(std::move(url.error()));
    return m_client->post_streamed(*url, json_body, receiver);
}

void Http::set_offline(shell::App* app, bool offline) {
    bool was = m_offline.exchange(offline);
    if (app != nullptr && was != offline) app->emit(events::kNetState, shell::Json{{"offline", offline}});
}

asio::awaitable<Result<FetchResult>> Http::cached_get(std::shared_ptr<shell::App> app, std::shared_ptr<Db> db,
                                                      std::string path, std::chrono::milliseconds max_age) {
    auto self = shared_from_this();
    auto url = resolve_url(path);
    if (!url) co_return std::unexpected(std::move(url.error()));

    auto cached = db->cache_get(*url);
    if (max_age.count() != 0 && cached && is_fresh(cached->fetched_at, max_age, now_ms()))
        if (auto copy = usable_copy(cached, FetchSource::Cache)) co_return std::move(*copy);

    // The wait for the network holds a blocking-pool thread only: no worker, no database lock.
    auto request = [client = m_client, target = *url] { return client->get(target); };
    Exchange exchange = co_await app->runtime().run_blocking(std::move(request));

    switch (exchange.outcome) {
    case Exchange::Outcome::NoResponse:
        set_offline(app.get(), true);
        if (auto copy = usable_copy(cached, FetchSource::Stale)) co_return std::move(*copy);
        co_return fail(fmt::format("network error: {}", exchange.error));
    case Exchange::Outcome::BodyFailed: co_return fail(std::move(exchange.error));
    case Exchange::Outcome::Complete: break;
    }

    std::string body = utf8::to_valid_lossy(exchange.body);
    if (exchange.status >= 200 && exchange.status <= 299) {
        auto data = read_json(body, kAnswerLimits);
        if (!data) co_return std::unexpected(std::move(data.error()));
        auto now = now_ms();
        db->cache_put(*url, body, now);
        set_offline(app.get(), false);
        co_return FetchResult{std::move(*data), FetchSource::Live, now};
    }
    if (auto copy = usable_copy(cached, FetchSource::Stale)) co_return std::move(*copy);
    co_return fail(
        fmt::format("HTTP {} for {}: {}", exchange.status, *url, utf8::first_code_points(body, kErrorBodyCharacters)));
}

}  // namespace orvenko
