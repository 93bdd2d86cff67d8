// The web API client against the stand-in service running in-process on 127.0.0.1, with a real
// SQLite cache in a fresh folder per test.

#include "core/http.h"
#include "core/commands.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pavlune/service/service.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace orvenko {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using pavlune::service::Service;
using pavlune::service::ServiceConfig;
using test_support::EmittedEvent;
using test_support::RecordingApp;

constexpr std::string_view kVersion = "1.2.3";
// Long enough for any answer of the local service, short enough to wait out a stalled one.
constexpr std::chrono::milliseconds kShortTimeout = 1000ms;

EmittedEvent net_state(bool offline) { return {std::nullopt, "net-state", Json{{"offline", offline}}}; }

std::unique_ptr<Service> start_service(ServiceConfig config = {}) {
    auto started = Service::start(std::move(config));
    if (!started) throw std::runtime_error("the stand-in service did not start: " + started.error().message);
    return std::move(*started);
}

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// A self-signed certificate for 127.0.0.1 that no trust store knows.
void write_untrusted_certificate(const std::filesystem::path& certificate, const std::filesystem::path& key) {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(x509, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(x509, pkey, EVP_sha256());
    FILE* out = std::fopen(certificate.c_str(), "w");
    PEM_write_X509(out, x509);
    std::fclose(out);
    out = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

class HttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { m_service = start_service(); }
    static void TearDownTestSuite() { m_service.reset(); }

    static std::string origin() { return m_service->origin(); }
    static std::string url(std::string_view path) { return origin() + std::string(path); }

    template <class T>
    T run(asio::awaitable<T> task) {
        return asio::co_spawn(app->runtime().io(), std::move(task), asio::use_future).get();
    }
    Result<FetchResult> get(Http& client, std::string path, std::chrono::milliseconds max_age = 0ms) {
        return run(client.cached_get(app, db, std::move(path), max_age));
    }
    Result<FetchResult> get(std::string path, std::chrono::milliseconds max_age = 0ms) {
        return get(*http, std::move(path), max_age);
    }

    // What the service itself answers, read with another client.
    static httplib::Result direct(const std::string& path, httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", m_service->port());
        return client.Get(path, headers);
    }
    static Json last_request() { return Json::parse(direct("/__last")->body); }
    // A request of our own, to tell afterwards whether the client sent one since.
    static void mark() { direct("/api/categories?marker"); }
    static bool requested_since_mark() { return last_request()["query"] != "marker"; }

    static inline std::unique_ptr<Service> m_service;
    test_support::TempFolder folder;
    std::shared_ptr<Db> db = [this] {
        auto opened = Db::open(folder.path() / "orvenko.sqlite", {});
        if (!opened) throw std::runtime_error(opened.error().message);
        return *opened;
    }();
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<Http> http = Http::make(origin(), kVersion);
};

TEST(ResolveUrl, AcceptsPathsAndUrlsOfTheBaseOnly) {
    constexpr std::string_view base = "https://pavlune.orvenko.example//";
    const std::string refused = "URL not allowed: only https://pavlune.orvenko.example is reachable";
    struct Case {
        std::string_view path;
        std::optional<std::string_view> url;  // none: refused
    };
    const Case cases[] = {
        {"/api/daily", "https://pavlune.orvenko.example/api/daily"},
        {"/", "https://pavlune.orvenko.example/"},
        {"https://pavlune.orvenko.example", "https://pavlune.orvenko.example"},
        {"https://pavlune.orvenko.example/", "https://pavlune.orvenko.example/"},
        {"https://pavlune.orvenko.example/api/recipe/7", "https://pavlune.orvenko.example/api/recipe/7"},
        {"https://pavlune.orvenko.example?q=soup", "https://pavlune.orvenko.example?q=soup"},
        {"https://pavlune.orvenko.example.evil/api", std::nullopt},
        {"https://pavlune.orvenko.examples/api", std::nullopt},
        {"https://other.example/api/daily", std::nullopt},
        {"HTTPS://pavlune.orvenko.example/api", std::nullopt},
        {"api/daily", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_url(base, c.path);
        if (c.url) {
            ASSERT_TRUE(resolved) << c.path << ": " << resolved.error().message;
            EXPECT_EQ(*resolved, *c.url) << c.path;
        } else {
            ASSERT_FALSE(resolved) << c.path << " passed as " << *resolved;
            EXPECT_EQ(resolved.error().message, refused) << c.path;
        }
    }
}

TEST_F(HttpTest, LiveReadReturnsTheAnswerAndRefreshesTheCache) {
    db->cache_put(url("/api/categories"), R"({"old":true})", 5);
    auto before = now_ms();
    auto read = get("/api/categories");
    auto after = now_ms();

    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->source, FetchSource::Live);
    EXPECT_GE(read->fetched_at, before);
    EXPECT_LE(read->fetched_at, after);
    EXPECT_EQ(read->data, Json::parse(direct("/api/categories")->body));
    auto row = db->cache_get(url("/api/categories"));
    ASSERT_TRUE(row);
    EXPECT_EQ(Json::parse(row->body), read->data);
    EXPECT_EQ(row->fetched_at, read->fetched_at);

    auto json = to_json(*read);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"data", "source", "fetchedAt"}));
    EXPECT_EQ(json["source"], "live");
    EXPECT_EQ(json["fetchedAt"], read->fetched_at);
    EXPECT_TRUE(app->events().empty()) << "the program was online already";
}

TEST_F(HttpTest, FreshCopiesAreServedWithoutARequest) {
    struct Case {
        std::string_view name;
        std::int64_t age_ms;
        std::chrono::milliseconds max_age;
        std::string body;
        FetchSource source;
    };
    const Case cases[] = {
        {"younger than the maximum age", 1'000, 60s, R"({"cached":1})", FetchSource::Cache},
        {"exactly as old as the maximum age", 60'000, 60s, R"({"cached":2})", FetchSource::Live},
        {"stamped in the future", -3'600'000, 60s, R"({"cached":3})", FetchSource::Cache},
        {"no maximum age", 0, 0s, R"({"cached":4})", FetchSource::Live},
        // A copy that cannot be read counts as none, and the answer replaces it.
        {"fresh but not JSON", 1'000, 60s, "<html>", FetchSource::Live},
        {"fresh but too deep", 1'000, 60s, std::string(5'000, '[') + std::string(5'000, ']'), FetchSource::Live},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/api/categories?case=" + std::to_string(++n);
        auto stamped = now_ms() - c.age_ms;
        db->cache_put(url(path), c.body, stamped);
        mark();

        auto read = get(path, c.max_age);
        bool requested = requested_since_mark();
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->source, c.source);
        EXPECT_EQ(requested, c.source == FetchSource::Live);
        if (c.source == FetchSource::Cache) {
            EXPECT_EQ(read->data, Json::parse(c.body));
            EXPECT_EQ(read->fetched_at, stamped);
        } else {
            EXPECT_EQ(db->cache_get(url(path))->fetched_at, read->fetched_at);
        }
    }
    EXPECT_TRUE(app->events().empty());
    EXPECT_FALSE(http->offline());
}

TEST_F(HttpTest, ErrorStatusesFallBackToTheCopyOrNameStatusUrlAndBody) {
    struct Case {
        std::string_view name;
        std::string path;
        bool cached;
    };
    const Case cases[] = {
        {"404 with a copy", "/api/recipe/no-such-recipe?with=copy", true},
        {"404 without a copy", "/api/recipe/no-such-recipe", false},
        {"500 characters of text", "/api/daily?__fault=status=500,bodylen=500", false},
        {"500 multi-byte characters", "/api/daily?__fault=status=500,bodylen=500,utf8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cached) db->cache_put(url(c.path), R"({"kept":true})", 42);
        auto read = get(c.path);
        if (c.cached) {
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_EQ(read->source, FetchSource::Stale);
            EXPECT_EQ(read->data, Json({{"kept", true}}));
            EXPECT_EQ(read->fetched_at, 42);
            continue;
        }
        ASSERT_FALSE(read);
        auto answer = direct(c.path);
        std::string prefix = "HTTP " + std::to_string(answer->status) + " for " + url(c.path) + ": ";
        const auto& message = read.error().message;
        ASSERT_TRUE(message.starts_with(prefix)) << message;
        auto shown = std::string_view(message).substr(prefix.size());
        EXPECT_TRUE(answer->body.starts_with(shown)) << "the body's beginning, cut between characters";
        EXPECT_EQ(count_characters(shown), std::min<std::size_t>(200, count_characters(answer->body)));
    }
    EXPECT_TRUE(app->events().empty()) << "a status says nothing about the network";
    EXPECT_FALSE(http->offline());
}

TEST_F(HttpTest, InvalidUtf8InABodyIsReplaced) {
    auto read = get("/api/daily?__fault=status=404,body=ab%FFcd%E2%82");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "HTTP 404 for " + url("/api/daily?__fault=status=404,body=ab%FFcd%E2%82") +
                                        ": ab\xEF\xBF\xBD"
                                        "cd\xEF\xBF\xBD");
}

TEST_F(HttpTest, ASuccessThatIsNotJsonChangesNothing) {
    std::string path = "/api/daily?__fault=notjson";
    db->cache_put(url(path), R"({"kept":true})", 42);
    http->set_offline(app.get(), true);
    auto events_before = app->events();

    auto read = get(path);

    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().message.starts_with("[json.exception.parse_error")) << read.error().message;
    auto row = db->cache_get(url(path));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->body, R"({"kept":true})");
    EXPECT_EQ(row->fetched_at, 42);
    EXPECT_TRUE(http->offline());
    EXPECT_EQ(app->events(), events_before);
}

// Answers no real service sends: each fails as a broken body, is not cached, leaves the offline flag
// and the cached copy alone, and leaves the client working.
TEST_F(HttpTest, HostileAnswersFailWithoutTouchingTheCache) {
    struct Case {
        std::string_view name;
        std::string fault;
        std::string_view error;
    };
    const std::string too_large = "the answer is larger than 8388608 bytes";
    const Case cases[] = {
        {"50,000 levels", "nest=50000", "JSON nested deeper than 256 levels"},
        {"100,000 levels", "nest=100000", "JSON nested deeper than 256 levels"},
        {"1,000,000 levels", "nest=1000000", "JSON nested deeper than 256 levels"},
        {"100 MB", "huge=100000000", too_large},
        {"1 GB inflated from about 1 MB", "bomb=1000000000", too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/api/daily?__fault=" + c.fault;
        db->cache_put(url(path), R"({"kept":true})", 42);

        auto read = get(path);

        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, c.error);
        EXPECT_EQ(db->cache_get(url(path))->body, R"({"kept":true})");
    }
    EXPECT_TRUE(app->events().empty());
    EXPECT_FALSE(http->offline());
    auto deep_but_fine = get("/api/daily?__fault=nest=200");
    ASSERT_TRUE(deep_but_fine) << deep_but_fine.error().message;
    EXPECT_TRUE(deep_but_fine->data.is_array());
}

TEST_F(HttpTest, ACopyTooDeepToReadIsNoCopyOffline) {
    std::string path = "/api/daily?__fault=status=503";
    db->cache_put(url(path), std::string(100'000, '[') + std::string(100'000, ']'), 42);

    auto read = get(path);

    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().message.starts_with("HTTP 503 for ")) << read.error().message;
}

TEST_F(HttpTest, EachChangeOfTheOfflineFlagIsAnnouncedOnce) {
    auto quick = Http::make(origin(), kVersion, kShortTimeout);
    const std::string unanswered = "/api/categories?__fault=delay=3000";
    EXPECT_FALSE(get(*quick, unanswered));
    EXPECT_FALSE(get(*quick, unanswered));
    EXPECT_TRUE(quick->offline());
    EXPECT_TRUE(get(*quick, "/api/categories"));
    EXPECT_TRUE(get(*quick, "/api/categories"));
    EXPECT_FALSE(quick->offline());
    EXPECT_FALSE(get(*quick, unanswered));
    EXPECT_EQ(app->events(), (std::vector{net_state(true), net_state(false), net_state(true)}));
}

TEST_F(HttpTest, TransportFailuresSetOfflineAndFallBackToTheCopy) {
    test_support::TempFolder tls_folder;
    auto certificate = tls_folder.path() / "cert.pem", key = tls_folder.path() / "key.pem";
    write_untrusted_certificate(certificate, key);
    ServiceConfig tls_config;
    tls_config.tls = pavlune::service::TlsFiles{certificate, key};
    auto untrusted = start_service(tls_config);
    auto closed_origin = start_service()->origin();  // stopped again at once: nothing listens there

    struct Case {
        std::string_view name;
        std::string base;
        std::string path;
        std::chrono::milliseconds timeout;
        std::string_view detail;  // part of libcurl's description
    };
    const Case cases[] = {
        {"connection refused", closed_origin, "/api/daily", Http::kTotalTimeout, "onnect"},
        {"no answer in time", origin(), "/api/daily?__fault=delay=3000", kShortTimeout, "timed out"},
        {"untrusted certificate", untrusted->origin(), "/api/daily", Http::kTotalTimeout, "certificate"},
        {"URL the client cannot read", "http://127.0.0.1:99999", "/api/daily", Http::kTotalTimeout, "format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failing = Http::make(c.base, kVersion, c.timeout);
        app = std::make_shared<RecordingApp>();

        auto without_copy = get(*failing, c.path);
        ASSERT_FALSE(without_copy);
        const auto& message = without_copy.error().message;
        EXPECT_TRUE(message.starts_with("network error: ")) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;

        db->cache_put(c.base + c.path, R"({"kept":true})", 42);
        auto with_copy = get(*failing, c.path);
        ASSERT_TRUE(with_copy) << with_copy.error().message;
        EXPECT_EQ(with_copy->source, FetchSource::Stale);
        EXPECT_EQ(with_copy->data, Json({{"kept", true}}));
        EXPECT_EQ(with_copy->fetched_at, 42);

        EXPECT_TRUE(failing->offline());
        EXPECT_EQ(app->events(), std::vector{net_state(true)});
    }
}

TEST_F(HttpTest, ABodyCutShortByTheTimeOutIsAnErrorOfItsOwn) {
    auto quick = Http::make(origin(), kVersion, kShortTimeout);
    std::string path = "/api/categories?__fault=stall=4000";
    db->cache_put(url(path), R"({"kept":true})", 42);

    auto read = get(*quick, path);

    ASSERT_FALSE(read);
    EXPECT_FALSE(read.error().message.starts_with("network error")) << read.error().message;
    EXPECT_NE(read.error().message.find("timed out"), std::string::npos) << read.error().message;
    EXPECT_FALSE(quick->offline());
    EXPECT_TRUE(app->events().empty());
}

TEST_F(HttpTest, RequestsCarryTheProductsUserAgentAndAcceptGzip) {
    auto read = get("/api/recipes?category=Dessert");
    ASSERT_TRUE(read) << read.error().message;

    auto seen = last_request();
    EXPECT_EQ(seen["method"], "GET");
    EXPECT_EQ(seen["userAgent"], "OrvenkoApp/1.2.3");
    EXPECT_EQ(seen["acceptEncoding"], "gzip");
    std::set<std::string> headers;
    for (const auto& [name, value] : seen["headers"].items()) headers.insert(name);
    EXPECT_EQ(headers, (std::set<std::string>{"Host", "User-Agent", "Accept", "Accept-Encoding"}));

    // The same request compressed on the wire: what came back was decoded.
    auto compressed = direct("/api/recipes?category=Dessert", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(read->data, Json::parse(direct("/api/recipes?category=Dessert")->body));
}

TEST_F(HttpTest, UrlsOfOtherOriginsAreNeitherReadNorRequested) {
    db->cache_put("https://other.example/api/daily", R"({"cached":true})", now_ms());
    mark();
    auto read = get("https://other.example/api/daily", 3600s);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "URL not allowed: only " + origin() + " is reachable");
    EXPECT_FALSE(requested_since_mark());
}

TEST_F(HttpTest, ApiGetReadsWithAMaximumAgeInSecondsAndZeroWhenAbsent) {
    struct Case {
        std::optional<std::uint64_t> max_age_sec;
        std::string_view source;
    };
    const Case cases[] = {{std::nullopt, "live"}, {0, "live"}, {3600, "cache"}, {UINT64_MAX, "cache"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_age_sec ? std::to_string(*c.max_age_sec) : "absent");
        db->cache_put(url("/api/categories"), R"({"cached":true})", now_ms() - 1000);
        auto reply = run(commands::api_get(app, http, db, "/api/categories", c.max_age_sec));
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ((*reply)["source"], c.source);
        EXPECT_EQ(reply->begin().key(), "data");
    }
    auto refused = run(commands::api_get(app, http, db, "https://other.example/", std::nullopt));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "URL not allowed: only " + origin() + " is reachable");
}

TEST(HttpClient, AVersionThatIsNoHeaderValueEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Http::make("https://pavlune.orvenko.example", "1.0\r\nX-Injected: 1"), "not a valid header value");
}

}  // namespace
}  // namespace orvenko
