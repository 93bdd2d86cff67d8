// The shortcut lists of the desktop portal's calls and answers, and the activation tokens that come
// with its presses: what another program sends is read within bounds, and a token goes on to the
// compositor only where the compositor can take it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/glib/ptr.h"
#include "shell/gtk/portal_shortcut_list.h"
#include "shell/gtk/user_activation.h"

namespace shell::gtk {
namespace {

using orvenko::glib::GVariantPtr;

// A desktop's answer: each id with the keys it describes, or with no description at all.
GVariantPtr answer(const std::vector<std::pair<std::string, std::optional<std::string>>>& bound) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, trigger] : bound) {
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        if (trigger)
            g_variant_builder_add(&details, "{sv}", "trigger_description", g_variant_new_string(trigger->c_str()));
        g_variant_builder_add(&list, "(sa{sv})", id.c_str(), &details);
    }
    return GVariantPtr(g_variant_ref_sink(g_variant_builder_end(&list)));
}

TEST(PortalShortcutList, AsksForEachShortcutWithItsDescriptionAndPreferredKeys) {
    const std::vector<ShortcutRequest> asked{{"CmdOrCtrl+Shift+A", "quick-add", "Add to the shopping list"},
                                             {"no keys", "other", "Other"}};
    GVariantPtr list(g_variant_ref_sink(portal_shortcut_list(asked)));
    orvenko::glib::GCharPtr printed(g_variant_print(list.get(), FALSE));
    EXPECT_STREQ(printed.get(),
                 "[('quick-add', {'description': <'Add to the shopping list'>, 'preferred_trigger': "
                 "<'CTRL+SHIFT+a'>}), ('other', {'description': <'Other'>})]");
}

TEST(PortalShortcutList, ReadsWhatTheDesktopBound) {
    auto list = answer({{"quick-add", "Ctrl+Shift+A"}, {"other", std::nullopt}});
    EXPECT_EQ(read_portal_triggers(list.get()), (PortalTriggers{{"quick-add", "Ctrl+Shift+A"}, {"other", ""}}));
    EXPECT_TRUE(read_portal_triggers(nullptr).empty());
    GVariantPtr wrong(g_variant_ref_sink(g_variant_new_string("quick-add")));
    EXPECT_TRUE(read_portal_triggers(wrong.get()).empty()) << "an answer of another type binds nothing";
}

TEST(PortalShortcutList, ReadsAnOversizedAnswerOnlyWithinBounds) {
    std::vector<std::pair<std::string, std::optional<std::string>>> many;
    for (std::size_t i = 0; i < kMaxPortalShortcuts + 10; ++i) many.emplace_back("id" + std::to_string(i), "Ctrl+A");
    EXPECT_EQ(read_portal_triggers(answer(many).get()).size(), kMaxPortalShortcuts);

    std::string long_keys;
    for (std::size_t i = 0; i < kMaxTriggerCodePoints + 5; ++i) long_keys += "é";
    const auto triggers = read_portal_triggers(answer({{"quick-add", long_keys}}).get());
    EXPECT_EQ(triggers.at("quick-add"), long_keys.substr(0, 2 * kMaxTriggerCodePoints)) << "cut between characters";
}

TEST(ActivationToken, OnlyAShortPrintableStringGoesToTheCompositor) {
    const struct {
        std::string token;
        bool usable;
    } cases[] = {
        {"sway-xdga-0123456789abcdef", true},
        {"4f1c0a7e-6d2b-4e8f-9a3c-2b7d5e1f0c9a_TIME1234", true},
        {std::string(kMaxActivationToken, 'x'), true},
        {std::string(kMaxActivationToken + 1, 'x'), false},
        {std::string(5000, 'x'), false},
        {"", false},
        {"tok\nen", false},
        {"tok\x7f"
         "en",
         false},
        {"tok\xc3\xa9n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usable_activation_token(c.token), c.usable) << testing::PrintToString(c.token);
}

}  // namespace
}  // namespace shell::gtk
