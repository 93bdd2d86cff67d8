// The start-up failure dialog's question, for a runtime that is there but broken and for one that
// is missing, and the dialog as it reaches a machine without a desktop.

#include "core/startup.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureDialog, NamesTheRuntimeAndItsPageInEitherCase) {
    EXPECT_EQ(orvenko::webview2_failure_message("Pavlune", "cannot open the display", true),
              "Pavlune couldn't start its window (cannot open the display).\n\nRepairing or reinstalling the WebKitGTK "
              "web-view runtime usually fixes this. Open the download page now?\nhttps://webkitgtk.org/");
    EXPECT_EQ(orvenko::webview2_failure_message("Pavlune", "cannot open the display", false),
              "Pavlune needs the WebKitGTK web-view runtime, which isn't installed on this PC.\n\nOpen the download "
              "page now?\nhttps://webkitgtk.org/");
}

TEST(FailureDialog, AsksWithTheMissingRuntimesTextWhereNoRuntimeLoads) {
    ::testing::internal::CaptureStderr();
    orvenko::webview2_failure_dialog("Pavlune", "no display");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              orvenko::webview2_failure_message("Pavlune", "no display", false) + "\n");
}

}  // namespace
