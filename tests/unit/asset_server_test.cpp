// The rule by which the pages' own origin is answered from the embedded files, on a small table
// made for the test rather than the built front end.

#include "shell/asset_server.h"
#include "config/app_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using ::testing::Contains;
using ::testing::Pair;

constexpr std::string_view kOrigin = "https://pavlune.orvenko.example";
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' https: data: blob:; "
    "font-src 'self' data:; connect-src 'self' ipc: pavlune://app https://pavlune.orvenko.example";

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

constexpr std::string_view kIndex = "<html>main page</html>";
constexpr std::string_view kCook = "<html>cook page</html>";
constexpr std::string_view kQuickAdd = "<html>quick add</html>";
constexpr std::string_view kScript = "export const lib = 1;";
constexpr std::string_view kIcon = "\x89PNG fake";

const std::array kFiles{
    config::EmbeddedFile{"index.html", "text/html", bytes_of(kIndex)},
    config::EmbeddedFile{"cook.html", "text/html", bytes_of(kCook)},
    config::EmbeddedFile{"quickadd.html", "text/html", bytes_of(kQuickAdd)},
    config::EmbeddedFile{"assets/lib-x.js", "text/javascript", bytes_of(kScript)},
    config::EmbeddedFile{"icon.png", "image/png", bytes_of(kIcon)},
};

std::string body_text(const shell::AssetAnswer& answer) {
    return {reinterpret_cast<const char*>(answer.body.data()), answer.body.size()};
}

std::optional<std::string> header(const shell::AssetAnswer& answer, std::string_view name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return std::nullopt;
}

struct ServeCase {
    std::string path;
    std::string_view body;
    std::string content_type;
};

void PrintTo(const ServeCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class ServingRule : public ::testing::TestWithParam<ServeCase> {
protected:
    config::AppContext context = config::make_app_context(kFiles, kOrigin);
};

TEST_P(ServingRule, AnswersTheFileWithItsHeaders) {
    const auto& [path, body, content_type] = GetParam();
    auto answer = shell::serve_embedded_file(context, path);

    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(body_text(answer), body);
    EXPECT_EQ(answer.content_type, content_type);
    EXPECT_EQ(header(answer, "Content-Type"), content_type);
    EXPECT_EQ(header(answer, "Access-Control-Allow-Origin"), "pavlune://app");
    // The policy travels with the pages only; scripts and images are governed by the page's.
    if (content_type == "text/html")
        EXPECT_EQ(header(answer, "Content-Security-Policy"), kPolicy);
    else
        EXPECT_EQ(header(answer, "Content-Security-Policy"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ServingRule,
    ::testing::Values(ServeCase{"/", kIndex, "text/html"}, ServeCase{"", kIndex, "text/html"},
                      ServeCase{"/index.html", kIndex, "text/html"}, ServeCase{"/cook", kCook, "text/html"},
                      ServeCase{"/cook/", kCook, "text/html"}, ServeCase{"/cook.html", kCook, "text/html"},
                      ServeCase{"/quickadd", kQuickAdd, "text/html"}, ServeCase{"/cook%2Ehtml", kCook, "text/html"},
                      ServeCase{"/settings", kIndex, "text/html"}, ServeCase{"/recipes/52772", kIndex, "text/html"},
                      ServeCase{"/assets/missing.js", kIndex, "text/html"},
                      ServeCase{"/assets/lib-x.js", kScript, "text/javascript"},
                      ServeCase{"/assets/lib-x.js/", kScript, "text/javascript"},
                      ServeCase{"/assets%2Flib-x.js", kScript, "text/javascript"},
                      ServeCase{"/icon.png", kIcon, "image/png"}));

struct FailureCase {
    std::string path;
    std::string error_text;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class ServingFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ServingFailures, AnswerStatus500AsPlainText) {
    // Without a main page there is nothing left to fall back to.
    auto context = config::make_app_context(std::span(kFiles).subspan(1), kOrigin);
    auto answer = shell::serve_embedded_file(context, GetParam().path);

    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.content_type, "text/plain");
    EXPECT_EQ(answer.error_text, GetParam().error_text);
    EXPECT_TRUE(answer.body.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ServingFailures,
                         ::testing::Values(FailureCase{"/%zz", "invalid percent-encoding in path"},
                                           FailureCase{"/cook%2", "invalid percent-encoding in path"},
                                           FailureCase{"/cook%", "invalid percent-encoding in path"},
                                           FailureCase{"/settings", "asset not found: settings"},
                                           FailureCase{"/", "asset not found: index.html"}));

TEST(ServingRule, BadEscapeFailsEvenWithAMainPage) {
    auto answer = shell::serve_embedded_file(config::make_app_context(kFiles, kOrigin), "/%zz");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.content_type, "text/plain");
}

TEST(ContentSecurityPolicy, ProductionPolicyIsTheFixedText) {
    EXPECT_EQ(config::make_app_context(kFiles, kOrigin).content_security_policy, kPolicy);
}

TEST(ContentSecurityPolicy, PlainHttpDevelopmentOriginMayAlsoServeImages) {
    EXPECT_EQ(config::content_security_policy("pavlune://app", "http://127.0.0.1:8787"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' https: data: blob: http://127.0.0.1:8787; font-src 'self' data:; "
              "connect-src 'self' ipc: pavlune://app http://127.0.0.1:8787");
}

}  // namespace
