// Shortcut texts in the program's syntax turned into what GTK's accelerator parser understands.

#include "shell/gtk/accelerator.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

struct AcceleratorCase {
    std::string accelerator;
    std::optional<std::string> gtk;
};

void PrintTo(const AcceleratorCase& c, std::ostream* out) { *out << '"' << c.accelerator << '"'; }

class Accelerators : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(Accelerators, ConvertToTextThatGtkParses) {
    auto gtk = shell::gtk::gtk_accelerator(GetParam().accelerator);
    EXPECT_EQ(gtk, GetParam().gtk);
    if (!gtk) return;
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk->c_str(), &key, &modifiers);
    EXPECT_NE(key, 0u) << *gtk;
}

INSTANTIATE_TEST_SUITE_P(Texts, Accelerators,
                         ::testing::Values(AcceleratorCase{"CmdOrCtrl+Shift+A", "<Control><Shift>A"},
                                           AcceleratorCase{"cmdorctrl+shift+a", "<Control><Shift>a"},
                                           AcceleratorCase{"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
                                           AcceleratorCase{"Alt+F4", "<Alt>F4"},
                                           AcceleratorCase{"Super+Up", "<Super>Up"}, AcceleratorCase{"A", "A"},
                                           // A "+" right after a separator, or alone, is the plus key itself.
                                           AcceleratorCase{"Shift++", "<Shift>plus"}, AcceleratorCase{"+", "plus"},
                                           AcceleratorCase{"Hyper+A", std::nullopt}, AcceleratorCase{"", std::nullopt},
                                           AcceleratorCase{"Shift+", std::nullopt},
                                           AcceleratorCase{"Ctrl+Shift+", std::nullopt},
                                           AcceleratorCase{"Ctrl+Shift", std::nullopt},
                                           AcceleratorCase{"A+B", std::nullopt}, AcceleratorCase{"++", std::nullopt}));

// What the desktop portal is asked for: the XDG shortcuts notation.
TEST(XdgTrigger, NamesTheModifiersAndTheKeysSymbol) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"CmdOrCtrl+Shift+A", "CTRL+SHIFT+a"},
        {"Alt+F4", "ALT+F4"},
        {"Super+Up", "LOGO+Up"},
        {"Shift++", "SHIFT+plus"},
        {"A", "a"},
        {"Ctrl+Alt+Delete", "CTRL+ALT+Delete"},
        {"Hyper+A", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [accelerator, trigger] : cases)
        EXPECT_EQ(shell::gtk::xdg_trigger(accelerator), trigger) << accelerator;
}

// What the desktop says it bound, against what the program asked for.
TEST(SameTrigger, ReadsTheDesktopsOwnWordsForTheKeys) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"CmdOrCtrl+Shift+A", "Ctrl+Shift+A", true},
        {"CmdOrCtrl+Shift+A", "Shift+Ctrl+A", true},
        {"CmdOrCtrl+Shift+A", "ctrl + shift + a", true},
        {"CmdOrCtrl+Shift+A", "<Control><Shift>a", true},
        {"CmdOrCtrl+Shift+A", "CTRL+SHIFT+a", true},
        // Translated modifiers stand for any modifier.
        {"CmdOrCtrl+Shift+A", "Strg+Umschalt+A", true},
        {"CmdOrCtrl+Shift+A", "Strg+Shift+A", true},
        {"CmdOrCtrl+Shift+A", "Alt+Shift+A", false},
        {"CmdOrCtrl+Shift+A", "Strg+Alt+A", false},
        {"CmdOrCtrl+Shift+A", "Ctrl+A", false},
        {"CmdOrCtrl+Shift+A", "Ctrl+Shift+B", false},
        {"CmdOrCtrl+Shift+A", "Ctrl+Shift+Alt+A", false},
        {"CmdOrCtrl+Shift+A", "<Control>a", false},
        {"CmdOrCtrl+Shift+A", "", false},
        {"Shift++", "Shift++", true},
        {"Alt+F4", "Alt+F4", true},
    };
    for (const auto& [accelerator, description, same] : cases)
        EXPECT_EQ(shell::gtk::same_trigger(accelerator, description), same) << accelerator << " / " << description;
}

}  // namespace
