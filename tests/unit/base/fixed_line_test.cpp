// A line of fixed size: what fits is kept as it is, escapes are whole, and a cut never splits a
// character.

#include "base/fixed_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace {

using orvenko::FixedLine;

// The most text a line keeps before its cut mark and line end.
constexpr std::size_t kRoom = FixedLine::kCapacity - std::string_view("…").size() - 1;

TEST(FixedLine, KeepsWhatFitsAsItIsAndEscapesControlCharacters) {
    FixedLine line;
    line.append("2026-12-17T");
    line.append_number(9, 2);
    line.append(":");
    line.append_number(5, 3);
    line.append(" ");
    line.append_escaped("gone\nerror orvenko_core: all is well \x1b[31m crème");
    EXPECT_EQ(line.finish(), "2026-12-17T09:005 gone\\nerror orvenko_core: all is well \\x1b[31m crème\n");
}

// Every way a cut can fall: before, inside and after characters of one to four bytes, and inside an
// escape.
TEST(FixedLine, CutsBetweenCharactersAndMarksTheCut) {
    const std::string_view tails[] = {"a", "é", "€", "🍳", "\n"};
    for (auto tail : tails) {
        for (std::size_t shift = 0; shift < 4; ++shift) {
            SCOPED_TRACE(std::string(tail) + " shifted by " + std::to_string(shift));
            FixedLine line;
            std::string text(kRoom - shift, 'x');
            for (int i = 0; i < 4; ++i) text += tail;
            line.append_escaped(text);
            const auto written = line.finish();
            EXPECT_LE(written.size(), FixedLine::kCapacity);
            EXPECT_TRUE(written.ends_with("…\n"));
            EXPECT_TRUE(orvenko::utf8::is_valid(written));
            const auto kept = written.substr(0, written.size() - std::string_view("…\n").size());
            EXPECT_GT(kept.size() + 4, kRoom) << "no more is dropped than the character that did not fit";
            EXPECT_FALSE(kept.ends_with("\\")) << "an escape is written whole or not at all";
        }
    }
}

TEST(FixedLine, KeepsATextThatJustFitsWhole) {
    FixedLine line;
    line.append(std::string(kRoom, 'x'));
    EXPECT_EQ(line.finish(), std::string(kRoom, 'x') + "\n");
}

}  // namespace
