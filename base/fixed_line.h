#pragma once
// One line of text in a buffer of fixed size, for the end of the process: appending takes no lock and
// allocates nothing, whatever the thread holds and however little memory is left. What does not fit
// is cut, never in the middle of a character, and the line then ends in "…". Any thread.

#include <array>
#include <cstddef>
#include <string_view>

namespace orvenko {

class FixedLine {
public:
    // A pipe takes a write of at most this many bytes (PIPE_BUF on Linux) in one piece, never
    // interleaved with another process's writes.
    static constexpr std::size_t kCapacity = 4096;

    // Appends `text` as it is.
    void append(std::string_view text) noexcept;
    // Appends `text` with its control characters escaped as escape_control escapes them.
    void append_escaped(std::string_view text) noexcept;
    // Appends `value` in decimal, with leading zeros to at least `digits` digits.
    void append_number(long long value, int digits = 1) noexcept;

    // The line with its line end, after "…" if anything was cut. Nothing can be appended after it.
    std::string_view finish() noexcept;

private:
    static constexpr std::string_view kCutMark = "…";
    // Room is kept for the cut mark and the line end, whatever comes.
    static constexpr std::size_t kRoom = kCapacity - kCutMark.size() - 1;

    bool fits(std::size_t more) const noexcept { return !m_cut && m_size + more <= kRoom; }
    void cut() noexcept;

    std::array<char, kCapacity> m_text{};
    std::size_t m_size = 0;
    bool m_cut = false;
};

}  // namespace orvenko
