// The bridge's side of a page call, without a web view: which messages reach a command, which the
// shell answers itself, and that each gets exactly one reply.

#include "shell/bridge.h"
#include "base/log.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::Reply;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr std::string_view kPage = "pavlune://app/index.html";

// JSON text of a call whose arguments are nested `depth` levels deep in all.
std::string nested_call(std::size_t depth) {
    return R"({"cmd":"echo","args":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

struct Seen {
    std::string name;
    shell::Json args;
    std::string window_label;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        app->add_window("main");
        app->add_window("cook");
    }

    // Sends one message from window `label` and gives back its one reply.
    Reply send(std::optional<std::string_view> text, std::optional<std::string_view> uri = kPage,
               std::string_view label = "main") {
        auto sink = std::make_shared<test_support::ReplySink>();
        bridge.on_message(app, {.label = label, .page_uri = uri, .text = text, .reply = sink});
        EXPECT_EQ(sink->settle_count(), 1);
        return sink->reply().value_or(Reply{true, "\"no reply\""});
    }

    config::AppContext context = config::make_app_context({}, "https://pavlune.orvenko.example");
    std::vector<std::string> launched;
    shell::UrlOpener opener{context.grants.url_patterns, [this](std::string_view url) -> orvenko::Result<void> {
                                launched.emplace_back(url);
                                return {};
                            }};
    shell::ShellCommands shell_commands{context.grants, opener};
    shell::Bridge bridge{context, shell_commands, [this](shell::CommandCall& call) {
                             seen.push_back({call.name, call.payload, call.window_label});
                             if (call.name != "dropped") call.responder.resolve("done");
                             return true;
                         }};
    std::shared_ptr<test_support::RecordingApp> app = std::make_shared<test_support::RecordingApp>();
    std::vector<Seen> seen;
};

struct RefusedCase {
    const char* name;
    std::optional<std::string_view> uri;
    std::optional<std::string_view> text;
    const char* reply_starts_with;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedMessage : public BridgeTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMessage, GetsOneRejectionAndReachesNoCommand) {
    const auto& c = GetParam();
    Reply reply = send(c.text, c.uri);
    EXPECT_FALSE(reply.ok);
    EXPECT_THAT(reply.value().get<std::string>(), StartsWith(c.reply_starts_with));
    EXPECT_TRUE(seen.empty());
}

constexpr const char* kNotOurs = "the bridge answers only the program's own pages";
const std::string kTooDeep = nested_call(shell::Bridge::kMaxMessageDepth + 1);

INSTANTIATE_TEST_SUITE_P(
    Messages, RefusedMessage,
    ::testing::Values(RefusedCase{"no_page_address", std::nullopt, R"({"cmd":"echo"})", kNotOurs},
                      RefusedCase{"web_origin", "https://pavlune.orvenko.example/", R"({"cmd":"echo"})", kNotOurs},
                      RefusedCase{"origin_as_prefix", "pavlune://application/index.html", R"({"cmd":"echo"})",
                                  kNotOurs},
                      RefusedCase{"not_text", kPage, std::nullopt, "malformed bridge message"},
                      RefusedCase{"not_json", kPage, R"({"cmd":)", "bridge message refused: "},
                      RefusedCase{"nested_too_deep", kPage, kTooDeep, "bridge message refused: "},
                      RefusedCase{"not_an_object", kPage, R"(["echo"])", "malformed bridge message"},
                      RefusedCase{"no_name", kPage, R"({"args":{}})", "malformed bridge message"},
                      RefusedCase{"name_not_text", kPage, R"({"cmd":7})", "malformed bridge message"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, ACallReachesItsCommandWithItsArgumentsAndWindow) {
    EXPECT_EQ(send(R"({"cmd":"echo","args":{"text":"eggs"}})", kPage, "cook"), (Reply{true, "\"done\""}));
    EXPECT_EQ(send(R"({"cmd":"echo"})"), (Reply{true, "\"done\""}));
    EXPECT_EQ(send(nested_call(shell::Bridge::kMaxMessageDepth)), (Reply{true, "\"done\""}));
    EXPECT_EQ(send(R"({"cmd":"echo"})", "pavlune://app"), (Reply{true, "\"done\""}));

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].args, shell::Json({{"text", "eggs"}}));
    EXPECT_EQ(seen[0].window_label, "cook");
    EXPECT_EQ(seen[1].args, shell::Json::object()) << "a call without arguments gets an empty object";
    EXPECT_EQ(seen[1].window_label, "main");
}

TEST_F(BridgeTest, ACommandThatEndsWithoutSettlingIsRejectedOnce) {
    EXPECT_EQ(send(R"({"cmd":"dropped"})"), (Reply{false, "\"command ended without a reply\""}));
}

TEST_F(BridgeTest, ShellNamesAreAnsweredByTheShellAndNeverReachTheApplication) {
    EXPECT_EQ(send(R"({"cmd":"shell:window","args":{"op":"show"}})", kPage, "cook"), (Reply{true, "null"}));
    EXPECT_EQ(send(R"({"cmd":"shell:open_url","args":{"url":"https://example.org/a"}})"), (Reply{true, "null"}));
    EXPECT_EQ(
        send(R"({"cmd":"shell:open_url","args":{"url":"file:///etc/passwd"}})"),
        (Reply{false, "\"URL not allowed by the opener: file:///etc/passwd (only mailto:, tel:, http: and https:)\""}));
    EXPECT_EQ(send(R"({"cmd":"shell:window","args":{"op":"close"}})"),
              (Reply{false, "\"window operation close is not granted\""}));
    EXPECT_EQ(send(R"({"cmd":"shell:echo"})"), (Reply{false, "\"shell command echo is not granted\""}));

    EXPECT_THAT(app->fake_window("cook")->actions(), ElementsAre("show"));
    EXPECT_TRUE(app->fake_window("main")->actions().empty());
    EXPECT_THAT(launched, ElementsAre("https://example.org/a"));
    EXPECT_TRUE(seen.empty());
}

TEST_F(BridgeTest, StrayMessagesAreRefusedAndLoggedOncePerWindow) {
    test_support::LogCapture log(orvenko::log::kCoreTarget);
    std::vector<std::shared_ptr<test_support::ReplySink>> sinks;
    for (std::string_view label : {"main", "main", "cook"}) {
        sinks.push_back(std::make_shared<test_support::ReplySink>());
        bridge.on_stray_message(label, sinks.back());
    }

    for (const auto& sink : sinks) {
        EXPECT_EQ(sink->settle_count(), 1);
        EXPECT_EQ(sink->reply(), (Reply{false, "\"the bridge answers only the program's own pages\""}));
    }
    EXPECT_THAT(log.texts(),
                ElementsAre("bridge of window main refused a message that did not come from its page's bridge",
                            "bridge of window cook refused a message that did not come from its page's bridge"));
}

}  // namespace
