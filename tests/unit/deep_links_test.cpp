// Links and routes: the pure text rules, the pending route, and what following a link does.

#include "core/deep_links.h"

#include <gtest/gtest.h>

#include "app/app_spec.h"
#include "app/dispatch.h"
#include "base/log.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"

namespace {

using test_support::EmittedEvent;
using test_support::RecordingApp;

TEST(DeepLinkRoute, KeepsPathAndQueryOfWhatFollowsTheScheme) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"orvenko-pavlune://recipe?id=52772", "/recipe?id=52772"},
        {"orvenko-pavlune://", "/"},
        {"orvenko-pavlune://list", "/list"},
        {"orvenko-pavlune:///favorites/", "/favorites"},
        {"orvenko-pavlune://find/?q=pad%20thai", "/find?q=pad%20thai"},
        {"orvenko-pavlune://recipe?", "/recipe?"},
        {"orvenko-pavlune:////find///?q=a//b", "/find?q=a//b"},
        {"orvenko-pavlune://recipe#top", "/recipe#top"},
        {"no scheme at all", "/"},
        {"https://example.org/a/b/", "/example.org/a/b"},
    };
    for (auto [link, route] : cases) EXPECT_EQ(orvenko::deep_link_route(link), route) << link;
}

TEST(LooksLikeUrl, IsASearchForTheSeparator) {
    EXPECT_TRUE(orvenko::looks_like_url("orvenko-pavlune://list"));
    EXPECT_TRUE(orvenko::looks_like_url("https://example.org"));
    EXPECT_TRUE(orvenko::looks_like_url("a://"));
    EXPECT_FALSE(orvenko::looks_like_url("--minimized"));
    EXPECT_FALSE(orvenko::looks_like_url(":/"));
    EXPECT_FALSE(orvenko::looks_like_url(""));
}

class FollowingLinks : public ::testing::Test {
protected:
    FollowingLinks() { app->state().manage(core); }

    std::optional<std::string> take() {
        auto pending = test_support::make_call("frontend_ready", "{}", app);
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
        auto reply = pending.sink->reply();
        return reply && reply->value().is_string() ? std::optional(reply->value().get<std::string>()) : std::nullopt;
    }

    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
    std::shared_ptr<test_support::FakeWindow> main = app->add_window("main");
};

TEST_F(FollowingLinks, ALinkIsLoggedStoredShownAndAnnouncedThenTakenOnce) {
    test_support::LogCapture log("pavlune_lib");
    pavlune::on_deep_link(app, "orvenko-pavlune://recipe?id=52772");

    EXPECT_EQ(
        log.records(),
        (std::vector<test_support::LogRecord>{{spdlog::level::info, "deep link: orvenko-pavlune://recipe?id=52772"}}));
    EXPECT_EQ(main->actions(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/recipe?id=52772"}}));
    EXPECT_EQ(take(), "/recipe?id=52772");
    EXPECT_EQ(take(), std::nullopt);
}

TEST_F(FollowingLinks, TheLaterOfTwoLinksIsThePendingOne) {
    orvenko::navigate_to(*app, "/list");
    orvenko::navigate_to(*app, "/favorites");
    EXPECT_EQ(take(), "/favorites");
}

TEST_F(FollowingLinks, ASecondLaunchFollowsEachArgumentThatLooksLikeALink) {
    auto handler = pavlune::make_app_spec().on_deep_link;
    orvenko::on_second_instance(app, {"pavlune", "orvenko-pavlune://list", "--minimized", "https://example.org/x"},
                                handler);
    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/list"},
                                                        {std::nullopt, "navigate", "/example.org/x"}}));
    EXPECT_EQ(take(), "/example.org/x");

    orvenko::on_second_instance(app, {"pavlune"}, handler);
    EXPECT_EQ(app->events().size(), 2u) << "no link, no navigation";
    EXPECT_EQ(main->actions().size(), 12u)
        << "each of the two launches and each of the two links shows the main window";
}

TEST(ParseDeepLink, AcceptsTheProgramsSchemeOnlyAndNormalisesTheLink) {
    const std::vector<std::string_view> schemes{"orvenko-pavlune"};
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"orvenko-pavlune://recipe?id=52772", "orvenko-pavlune://recipe/?id=52772"},
        {"ORVENKO-PAVLUNE://list", "orvenko-pavlune://list/"},
        {"orvenko-pavlune:///favorites/", "orvenko-pavlune://favorites/"},
        {"https://example.org/recipe?id=1", std::nullopt},
        {"orvenko-pavlunex://list", std::nullopt},
        {"no link at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, link] : cases) EXPECT_EQ(shell::parse_deep_link(text, schemes), link) << text;
}

TEST_F(FollowingLinks, ASecondLaunchWithALoneLinkFollowsItTwice) {
    auto handler = pavlune::make_app_spec().on_deep_link;
    app->deep_links()->listen(orvenko::deep_link_listener(app, handler));
    test_support::LogCapture core_log(orvenko::log::kCoreTarget);
    test_support::LogCapture app_log("pavlune_lib");

    orvenko::on_second_instance(app, {"pavlune", "orvenko-pavlune://recipe?id=52772"}, handler);

    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/recipe?id=52772"},
                                                        {std::nullopt, "navigate", "/recipe?id=52772"}}));
    EXPECT_EQ(app_log.records(), (std::vector<test_support::LogRecord>{
                                     {spdlog::level::info, "deep link: orvenko-pavlune://recipe/?id=52772"},
                                     {spdlog::level::info, "deep link: orvenko-pavlune://recipe?id=52772"}}));
    EXPECT_EQ(core_log.records(),
              (std::vector<test_support::LogRecord>{
                  {spdlog::level::info, R"(second instance: ["pavlune", "orvenko-pavlune://recipe?id=52772"])"}}));
}

TEST_F(FollowingLinks, ThePayloadOfTheLinkEventMustBeAListOfTexts) {
    auto listener = orvenko::deep_link_listener(app, pavlune::make_app_spec().on_deep_link);
    for (std::string payload : {"[1]", "{}", "not json", R"(["orvenko-pavlune://list", 2])", "\"text\""})
        listener(payload);
    EXPECT_TRUE(app->events().empty());
    listener(R"(["orvenko-pavlune://list", "orvenko-pavlune://favorites"])");
    EXPECT_EQ(app->events().size(), 2u);
}

TEST(NavigateTo, BeforeTheCoreExistsStillShowsAndAnnounces) {
    RecordingApp app;
    auto main = app.add_window("main");
    orvenko::navigate_to(app, "/list");
    EXPECT_EQ(main->actions(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(app.events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/list"}}));
}

}  // namespace
