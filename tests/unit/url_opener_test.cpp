// The URL opener's two ways to fail, told apart by what they are: a refusal of the opener's own,
// and the desktop's failure to open an address it was allowed to take.

#include "shell/url_opener.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/glib/error.h"
#include "shell/gtk/gtk_backend.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(UrlOpener, ARefusalAndAGioFailureAreToldApart) {
    // No desktop's handlers: nothing can be launched, whatever this machine has installed.
    const test_support::TempFolder desktop;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        setenv(variable, desktop.path().c_str(), 1);
    // Local files are allowed here so that GIO itself fails: the file is not there, GIO's "not
    // found", whose code is the same number as the refusal's once was.
    const shell::UrlOpener opener({"file://*"}, shell::gtk::open_with_default_handler);

    auto refused = opener.open("https://example.org/");
    auto not_found = opener.open("file:///nonexistent-pantry/menu.txt");

    ASSERT_FALSE(refused);
    ASSERT_FALSE(not_found);
    EXPECT_TRUE(refused.error().is(orvenko::Code::UrlNotAllowed));
    EXPECT_FALSE(not_found.error().is(orvenko::Code::UrlNotAllowed)) << not_found.error().message;
    EXPECT_TRUE(orvenko::glib_error_is(not_found.error(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
        << not_found.error().message;
}

}  // namespace
