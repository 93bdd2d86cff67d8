// The tray's handlers on a recorded shell, with no desktop to show the icon: what each menu item
// and icon event does, and the extension page's address.

#include "app/app_spec.h"
#include "core/core.h"
#include "core/tray.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::TrayButton;
using platform::TrayButtonState;
using test_support::LogCapture;
using test_support::LogRecord;
using test_support::RecordingApp;
using Actions = std::vector<std::string>;

// The main window's recorded actions when the tray brings it forward: unminimized first, then
// shown and focused. Tests compare the whole sequence, so an extra or reordered call fails them.
const Actions kMainShown{"unminimize", "show", "set_focus"};

struct UrlCase {
    std::string base;
    std::string expected;
};

class ExtensionUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ExtensionUrl, JoinsWithExactlyTheSuffixesSlash) {
    EXPECT_EQ(orvenko::extension_url(GetParam().base, "/extension"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, ExtensionUrl,
    ::testing::Values(UrlCase{"https://pavlune.orvenko.example", "https://pavlune.orvenko.example/extension"},
                      UrlCase{"https://pavlune.orvenko.example/", "https://pavlune.orvenko.example/extension"},
                      UrlCase{"https://pavlune.orvenko.example///", "https://pavlune.orvenko.example/extension"},
                      UrlCase{"https://a.example/base/", "https://a.example/base/extension"},
                      UrlCase{"///", "/extension"}, UrlCase{"", "/extension"}));

class TrayMenu : public ::testing::Test {
protected:
    // The base ends in two slashes, so the "ext" item's address also tests the joining. Core is
    // managed in the app's state, which is where handlers taking only the app find the base.
    TrayMenu() {
        main = app->add_window("main");
        core->product = pavlune::make_product();
        core->product.base = "https://pavlune.orvenko.example//";
        app->state().manage(core);
    }

    // On failure this records a non-fatal expectation with the error's message and returns null,
    // so a test that dereferences the tray must assert it first.
    std::shared_ptr<platform::Tray> build() {
        auto tray = orvenko::build_tray(app, *core);
        EXPECT_TRUE(tray) << tray.error().message;
        return tray ? std::move(*tray) : nullptr;
    }

    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
    std::shared_ptr<test_support::FakeWindow> main;
};

// The recorded shell has no tray host, yet the build succeeds. It logs exactly one warning, and
// the autostart item starts unchecked.
TEST_F(TrayMenu, WithoutATrayHostItIsBuiltAllTheSameWithOneWarning) {
    LogCapture log("orvenko_core::tray");
    auto tray = build();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(log.records(),
              (std::vector<LogRecord>{{spdlog::level::warn, "no tray icon: a tray is not available here"}}));
    EXPECT_EQ(tray->checked("autostart"), false) << "a registration that cannot be read starts unchecked";
}

// Items are matched by exact id. Different case, extra whitespace, an empty id and "separator" do
// nothing; only "quit" exits, with code 0.
TEST_F(TrayMenu, EachItemDoesItsOwnThing) {
    auto tray = build();
    orvenko::on_tray_menu(app, *tray, "open");
    EXPECT_EQ(main->actions(), kMainShown);

    orvenko::on_tray_menu(app, *tray, "ext");
    EXPECT_EQ(app->opened_urls(), std::vector<std::string>{"https://pavlune.orvenko.example/extension"});

    for (const char* other : {"", "Open", "quit ", "separator"}) orvenko::on_tray_menu(app, *tray, other);
    EXPECT_EQ(main->actions(), kMainShown);
    EXPECT_TRUE(app->exit_codes().empty());

    orvenko::on_tray_menu(app, *tray, "quit");
    EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
}

// The log is captured after the build, so the build's own warning about the missing tray host is
// not among the records.
TEST_F(TrayMenu, AFailedSwitchWarnsAndPutsTheMarkBack) {
    auto tray = build();
    LogCapture log("orvenko_core::tray");
    // The menu has already ticked the item when the handler hears of the choice.
    ASSERT_TRUE(tray->set_checked("autostart", true));
    orvenko::on_tray_menu(app, *tray, "autostart");
    EXPECT_EQ(tray->checked("autostart"), false);
    EXPECT_EQ(log.records(),
              (std::vector<LogRecord>{{spdlog::level::warn, "autostart: start at login is not available here"}}));
}

// No tray is built here, because the icon handler needs only the app. A left press, a right
// release and a middle release are all ignored.
TEST_F(TrayMenu, OnlyTheLeftButtonsReleaseShowsTheMainWindow) {
    orvenko::on_tray_icon(*app, {TrayButton::Left, TrayButtonState::Down});
    orvenko::on_tray_icon(*app, {TrayButton::Right, TrayButtonState::Up});
    orvenko::on_tray_icon(*app, {TrayButton::Middle, TrayButtonState::Up});
    EXPECT_TRUE(main->actions().empty());
    orvenko::on_tray_icon(*app, {TrayButton::Left, TrayButtonState::Up});
    EXPECT_EQ(main->actions(), kMainShown);
}

}  // namespace
