// Saved window states from another screen layout: each file is read as the program reads it, then
// placed on the monitors of this one.

#include "shell/window_placement.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using shell::Anchor;
using shell::Monitor;
using shell::Placement;

const config::WindowSpec kResizable{.label = "main",
                                    .width = 1100,
                                    .height = 740,
                                    .min_width = 780,
                                    .min_height = 540,
                                    .center = true,
                                    .resizable = true};
const config::WindowSpec kFixed{.label = "quickadd", .width = 480, .height = 150, .center = true, .resizable = false};
const config::WindowSpec kUncentred{
    .label = "cook", .width = 440, .height = 600, .min_width = 360, .min_height = 420, .resizable = true};

// A panel takes the bottom 30 pixels of the primary monitor.
const std::vector<Monitor> kOneMonitor{{.geometry = {0, 0, 1400, 900}, .work_area = {0, 0, 1400, 870}}};
const std::vector<Monitor> kTwoMonitors{{.geometry = {0, 0, 1400, 900}, .work_area = {0, 0, 1400, 870}},
                                        {.geometry = {1400, 0, 1920, 1080}, .work_area = {1400, 0, 1920, 1050}}};
// A large primary monitor with a smaller one to its right.
const std::vector<Monitor> kLargeAndSmall{{.geometry = {0, 0, 2560, 1440}, .work_area = {0, 0, 2560, 1410}},
                                          {.geometry = {2560, 0, 1280, 1024}, .work_area = {2560, 0, 1280, 1024}}};
// Small monitors left of and above the primary one, a panel at the top of each.
const std::vector<Monitor> kSmallOnesAround{{.geometry = {0, 0, 1400, 900}, .work_area = {0, 0, 1400, 870}},
                                            {.geometry = {-640, 300, 640, 480}, .work_area = {-640, 324, 640, 456}},
                                            {.geometry = {0, -520, 1024, 520}, .work_area = {0, -496, 1024, 496}}};

struct PlacementCase {
    std::string name;
    const config::WindowSpec* spec;
    std::string file;
    const std::vector<Monitor>* monitors;
    // The monitor under the pointer, where a window without a usable place goes.
    std::size_t pointer_on;
    int width, height;
    int x, y;
    Anchor anchor;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class SavedStateFile : public ::testing::TestWithParam<PlacementCase> {
protected:
    test_support::TempFolder temp;
};

TEST_P(SavedStateFile, OpensOnAMonitorThatExistsAtASizeThatFitsIt) {
    const auto& c = GetParam();
    auto file = temp.path() / ".window-state.json";
    std::ofstream(file) << c.file;
    auto states = shell::load_window_states(file, shell::kWindowSize | shell::kWindowPosition);
    auto saved = states.find(c.spec->label);

    Placement placed = shell::place_window(*c.spec, saved == states.end() ? std::nullopt : std::optional(saved->second),
                                           *c.monitors, c.monitors->at(c.pointer_on));

    EXPECT_EQ(placed.width, c.width);
    EXPECT_EQ(placed.height, c.height);
    EXPECT_EQ(placed.x, c.x);
    EXPECT_EQ(placed.y, c.y);
    EXPECT_EQ(placed.anchor, c.anchor);
}

// At its saved place, the content's corner; placed anew, the frame's.
constexpr Anchor kKept = Anchor::Content;
constexpr Anchor kAnew = Anchor::Frame;

INSTANTIATE_TEST_SUITE_P(
    Files, SavedStateFile,
    ::testing::Values(
        // Centred on the work area: (1400 - 1100) / 2, (870 - 740) / 2.
        PlacementCase{"no_file_entry", &kResizable, "{}", &kOneMonitor, 0, 1100, 740, 150, 65, kAnew},
        PlacementCase{"on_screen", &kResizable, R"({"main": {"width": 900, "height": 600, "x": 100, "y": 50}})",
                      &kOneMonitor, 0, 900, 600, 100, 50, kKept},
        PlacementCase{"far_below_right", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 5000, "y": 4000}})", &kOneMonitor, 0, 900, 600,
                      250, 135, kAnew},
        PlacementCase{"far_above_left", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": -3000, "y": -3000}})", &kOneMonitor, 0, 900, 600,
                      250, 135, kAnew},
        PlacementCase{"just_past_the_right_edge", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 1400, "y": 0}})", &kOneMonitor, 0, 900, 600, 250,
                      135, kAnew},
        // Some of it on the monitor is not enough: all of its width and its top edge must be.
        PlacementCase{"partly_on_screen", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 1300, "y": -500}})", &kOneMonitor, 0, 900, 600,
                      250, 135, kAnew},
        PlacementCase{"a_sliver_left_where_a_monitor_went", &kResizable,
                      R"({"main": {"width": 1100, "height": 740, "x": 1292, "y": 200}})", &kOneMonitor, 0, 1100, 740,
                      150, 65, kAnew},
        PlacementCase{"top_edge_above_the_monitor", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 100, "y": -1}})", &kOneMonitor, 0, 900, 600, 250,
                      135, kAnew},
        PlacementCase{"top_edge_on_the_last_row", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 500, "y": 899}})", &kOneMonitor, 0, 900, 600, 500,
                      899, kKept},
        PlacementCase{"right_edge_on_the_last_column", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 500, "y": 0}})", &kOneMonitor, 0, 900, 600, 500, 0,
                      kKept},
        PlacementCase{"across_two_monitors", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 1000, "y": 100}})", &kTwoMonitors, 0, 900, 600,
                      250, 135, kAnew},
        PlacementCase{"huge", &kResizable, R"({"main": {"width": 30000, "height": 30000, "x": 0, "y": 10}})",
                      &kOneMonitor, 0, 1400, 870, 0, 10, kKept},
        // At the size it gets, the work area's, it would stick out past the right edge; placed anew it
        // fills the work area, its frame's corner at the work area's.
        PlacementCase{"huge_and_not_at_the_left_edge", &kResizable,
                      R"({"main": {"width": 30000, "height": 30000, "x": 10, "y": 10}})", &kOneMonitor, 0, 1400, 870, 0,
                      0, kAnew},
        // At its saved size it would cover the monitor; at the size it gets, it would not be on it.
        PlacementCase{"huge_and_off_screen", &kResizable,
                      R"({"main": {"width": 30000, "height": 30000, "x": -3000, "y": -3000}})", &kOneMonitor, 0, 1400,
                      870, 0, 0, kAnew},
        PlacementCase{"below_the_minimum", &kResizable, R"({"main": {"width": 10, "height": -5, "x": 0, "y": 0}})",
                      &kOneMonitor, 0, 780, 540, 0, 0, kKept},
        PlacementCase{"on_the_second_monitor", &kResizable,
                      R"({"main": {"width": 30000, "height": 30000, "x": 1400, "y": 100}})", &kTwoMonitors, 0, 1920,
                      1050, 1400, 100, kKept},
        PlacementCase{"second_monitor_gone", &kResizable,
                      R"({"main": {"width": 1800, "height": 1000, "x": 2000, "y": 100}})", &kOneMonitor, 0, 1400, 870,
                      0, 0, kAnew},
        // Places and sizes at the edges of what the file may hold.
        PlacementCase{"at_the_greatest_place", &kResizable,
                      R"({"main": {"width": 1400, "height": 900, "x": 2147483600, "y": 2147483647}})", &kOneMonitor, 0,
                      1400, 870, 0, 0, kAnew},
        PlacementCase{"at_the_least_place_at_the_greatest_size", &kResizable,
                      R"({"main": {"width": 2147483647, "height": 2147483647, "x": -2147483648, "y": -2147483648}})",
                      &kOneMonitor, 0, 1400, 870, 0, 0, kAnew},
        // Centred: (1400 - 480) / 2, (870 - 150) / 2.
        PlacementCase{"fixed_size_at_the_greatest_place", &kFixed,
                      R"({"quickadd": {"x": 2147483647, "y": 2147483647}})", &kTwoMonitors, 0, 480, 150, 460, 360,
                      kAnew},
        PlacementCase{"fixed_size_ignores_the_saved_one", &kFixed,
                      R"({"quickadd": {"width": 900, "height": 600, "x": 10, "y": 10}})", &kOneMonitor, 0, 480, 150, 10,
                      10, kKept},
        PlacementCase{"fixed_size_off_screen", &kFixed, R"({"quickadd": {"x": 5000, "y": 4000}})", &kOneMonitor, 0, 480,
                      150, 460, 360, kAnew},
        PlacementCase{"fixed_size_partly_past_the_right_edge", &kFixed, R"({"quickadd": {"x": 1352, "y": 500}})",
                      &kOneMonitor, 0, 480, 150, 460, 360, kAnew},
        PlacementCase{"fixed_size_on_the_second_monitor", &kFixed, R"({"quickadd": {"x": 2200, "y": 500}})",
                      &kTwoMonitors, 0, 480, 150, 2200, 500, kKept},
        // Placed anew on the monitor under the pointer: (1400 + (1920 - 1100) / 2, (1050 - 740) / 2).
        PlacementCase{"anew_on_the_monitor_under_the_pointer", &kResizable,
                      R"({"main": {"width": 1100, "height": 740, "x": 5000, "y": 100}})", &kTwoMonitors, 1, 1100, 740,
                      1810, 155, kAnew},
        PlacementCase{"uncentred_at_the_top_left_of_the_monitor_under_the_pointer", &kUncentred,
                      R"({"cook": {"width": 440, "height": 600, "x": 5000, "y": 100}})", &kTwoMonitors, 1, 440, 600,
                      1400, 0, kAnew},
        // Saved on a large monitor that has gone: sized for the small one under the pointer, which it
        // then fills, and not for the large primary one, which would leave it across both.
        PlacementCase{"gone_and_sized_for_the_small_monitor_under_the_pointer", &kResizable,
                      R"({"main": {"width": 2400, "height": 1300, "x": 5000, "y": 100}})", &kLargeAndSmall, 1, 1280,
                      1024, 2560, 0, kAnew},
        PlacementCase{"gone_and_sized_for_the_large_monitor_under_the_pointer", &kResizable,
                      R"({"main": {"width": 2400, "height": 1300, "x": 5000, "y": 100}})", &kLargeAndSmall, 0, 2400,
                      1300, 80, 55, kAnew},
        // Its saved place is on the small monitor, where its saved size is not.
        PlacementCase{"too_wide_at_its_place_on_the_small_monitor", &kResizable,
                      R"({"main": {"width": 1600, "height": 900, "x": 2600, "y": 100}})", &kLargeAndSmall, 1, 1280, 900,
                      2560, 62, kAnew},
        PlacementCase{"at_its_size_at_its_place_on_the_small_monitor", &kResizable,
                      R"({"main": {"width": 1100, "height": 900, "x": 2700, "y": 100}})", &kLargeAndSmall, 0, 1100, 900,
                      2700, 100, kKept},
        // Larger than the work area, whose origin is not 0,0, at its least size: at its top left corner.
        PlacementCase{"larger_than_the_monitor_left_of_the_primary", &kResizable,
                      R"({"main": {"width": 1100, "height": 740, "x": 5000, "y": 100}})", &kSmallOnesAround, 1, 780,
                      540, -640, 324, kAnew},
        // Too tall for the work area only: centred across it, (1024 - 900) / 2, at its top edge.
        PlacementCase{"too_tall_for_the_monitor_above_the_primary", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 5000, "y": 100}})", &kSmallOnesAround, 2, 900, 540,
                      62, -496, kAnew},
        PlacementCase{"fixed_size_kept_on_the_monitor_left_of_the_primary", &kFixed,
                      R"({"quickadd": {"x": -600, "y": 400}})", &kSmallOnesAround, 0, 480, 150, -600, 400, kKept}),
    [](const auto& info) { return info.param.name; });

}  // namespace
