// Saved window states from another screen layout: each file is read as the program reads it, then
// placed on the monitors of this one.

#include "shell/window_placement.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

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

// A panel takes the bottom 30 pixels of the primary monitor.
const std::vector<Monitor> kOneMonitor{{.geometry = {0, 0, 1400, 900}, .work_area = {0, 0, 1400, 870}}};
const std::vector<Monitor> kTwoMonitors{{.geometry = {0, 0, 1400, 900}, .work_area = {0, 0, 1400, 870}},
                                        {.geometry = {1400, 0, 1920, 1080}, .work_area = {1400, 0, 1920, 1050}}};

struct PlacementCase {
    std::string name;
    const config::WindowSpec* spec;
    std::string file;
    const std::vector<Monitor>* monitors;
    int width, height;
    std::optional<int> x, y;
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

    Placement placed =
        shell::place_window(*c.spec, saved == states.end() ? std::nullopt : std::optional(saved->second), *c.monitors);

    EXPECT_EQ(placed.width, c.width);
    EXPECT_EQ(placed.height, c.height);
    EXPECT_EQ(placed.x, c.x);
    EXPECT_EQ(placed.y, c.y);
}

constexpr std::nullopt_t kCentred = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Files, SavedStateFile,
    ::testing::Values(
        PlacementCase{"no_file_entry", &kResizable, "{}", &kOneMonitor, 1100, 740, kCentred, kCentred},
        PlacementCase{"on_screen", &kResizable, R"({"main": {"width": 900, "height": 600, "x": 100, "y": 50}})",
                      &kOneMonitor, 900, 600, 100, 50},
        PlacementCase{"far_below_right", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 5000, "y": 4000}})", &kOneMonitor, 900, 600,
                      kCentred, kCentred},
        PlacementCase{"far_above_left", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": -3000, "y": -3000}})", &kOneMonitor, 900, 600,
                      kCentred, kCentred},
        PlacementCase{"just_past_the_right_edge", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 1400, "y": 0}})", &kOneMonitor, 900, 600, kCentred,
                      kCentred},
        // Some of it on the monitor is not enough: all of its width and its top edge must be.
        PlacementCase{"partly_on_screen", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 1300, "y": -500}})", &kOneMonitor, 900, 600,
                      kCentred, kCentred},
        PlacementCase{"a_sliver_left_where_a_monitor_went", &kResizable,
                      R"({"main": {"width": 1100, "height": 740, "x": 1292, "y": 200}})", &kOneMonitor, 1100, 740,
                      kCentred, kCentred},
        PlacementCase{"top_edge_above_the_monitor", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 100, "y": -1}})", &kOneMonitor, 900, 600, kCentred,
                      kCentred},
        PlacementCase{"top_edge_on_the_last_row", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 500, "y": 899}})", &kOneMonitor, 900, 600, 500,
                      899},
        PlacementCase{"right_edge_on_the_last_column", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 500, "y": 0}})", &kOneMonitor, 900, 600, 500, 0},
        PlacementCase{"across_two_monitors", &kResizable,
                      R"({"main": {"width": 900, "height": 600, "x": 1000, "y": 100}})", &kTwoMonitors, 900, 600,
                      kCentred, kCentred},
        PlacementCase{"huge", &kResizable, R"({"main": {"width": 30000, "height": 30000, "x": 0, "y": 10}})",
                      &kOneMonitor, 1400, 870, 0, 10},
        // At the size it gets, the monitor's, it would stick out past the right edge.
        PlacementCase{"huge_and_not_at_the_left_edge", &kResizable,
                      R"({"main": {"width": 30000, "height": 30000, "x": 10, "y": 10}})", &kOneMonitor, 1400, 870,
                      kCentred, kCentred},
        // At its saved size it would cover the monitor; at the size it gets, it would not be on it.
        PlacementCase{"huge_and_off_screen", &kResizable,
                      R"({"main": {"width": 30000, "height": 30000, "x": -3000, "y": -3000}})", &kOneMonitor, 1400, 870,
                      kCentred, kCentred},
        PlacementCase{"below_the_minimum", &kResizable, R"({"main": {"width": 10, "height": -5, "x": 0, "y": 0}})",
                      &kOneMonitor, 780, 540, 0, 0},
        PlacementCase{"on_the_second_monitor", &kResizable,
                      R"({"main": {"width": 30000, "height": 30000, "x": 1400, "y": 100}})", &kTwoMonitors, 1920, 1050,
                      1400, 100},
        PlacementCase{"second_monitor_gone", &kResizable,
                      R"({"main": {"width": 1800, "height": 1000, "x": 2000, "y": 100}})", &kOneMonitor, 1400, 870,
                      kCentred, kCentred},
        // Places and sizes at the edges of what the file may hold.
        PlacementCase{"at_the_greatest_place", &kResizable,
                      R"({"main": {"width": 1400, "height": 900, "x": 2147483600, "y": 2147483647}})", &kOneMonitor,
                      1400, 870, kCentred, kCentred},
        PlacementCase{"at_the_least_place_at_the_greatest_size", &kResizable,
                      R"({"main": {"width": 2147483647, "height": 2147483647, "x": -2147483648, "y": -2147483648}})",
                      &kOneMonitor, 1400, 870, kCentred, kCentred},
        PlacementCase{"fixed_size_at_the_greatest_place", &kFixed,
                      R"({"quickadd": {"x": 2147483647, "y": 2147483647}})", &kTwoMonitors, 480, 150, kCentred,
                      kCentred},
        PlacementCase{"fixed_size_ignores_the_saved_one", &kFixed,
                      R"({"quickadd": {"width": 900, "height": 600, "x": 10, "y": 10}})", &kOneMonitor, 480, 150, 10,
                      10},
        PlacementCase{"fixed_size_off_screen", &kFixed, R"({"quickadd": {"x": 5000, "y": 4000}})", &kOneMonitor, 480,
                      150, kCentred, kCentred},
        PlacementCase{"fixed_size_partly_past_the_right_edge", &kFixed, R"({"quickadd": {"x": 1352, "y": 500}})",
                      &kOneMonitor, 480, 150, kCentred, kCentred},
        PlacementCase{"fixed_size_on_the_second_monitor", &kFixed, R"({"quickadd": {"x": 2200, "y": 500}})",
                      &kTwoMonitors, 480, 150, 2200, 500}),
    [](const auto& info) { return info.param.name; });

// A window without a usable place goes where a new one would.
TEST(PlaceAnew, CentresOnTheWorkAreaOrTakesItsTopLeftCorner) {
    const Monitor second = kTwoMonitors[1];
    const config::WindowSpec uncentred{.label = "cook", .width = 440, .height = 600, .center = false};
    EXPECT_EQ(shell::place_anew(kResizable, 1100, 740, second).x, 1400 + (1920 - 1100) / 2);
    EXPECT_EQ(shell::place_anew(kResizable, 1100, 740, second).y, (1050 - 740) / 2);
    EXPECT_EQ(shell::place_anew(uncentred, 440, 600, second).x, 1400);
    EXPECT_EQ(shell::place_anew(uncentred, 440, 600, second).y, 0);
}

}  // namespace
