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

}  // namespace
