#include "platform/linux/desktop_exec.h"

#include "base/utf8.h"

namespace platform::linux_desktop {

namespace {

// A plain word needs no quotes: nothing in it means anything to a reader of the line.
bool is_plain(const std::string& argument) {
    if (argument.empty()) return false;
    for (unsigned char c : argument) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '/' || c == '+' || c == ',' || c == ':' || c == '=';
        if (!word) return false;
    }
    return true;
}

}  // namespace

orvenko::Result<std::string> exec_line(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& argument : command) {
        if (!orvenko::utf8::is_valid(argument))
            return orvenko::fail("a desktop entry cannot hold a command that is not valid UTF-8");
        for (unsigned char c : argument)
            if (c < 0x20 || c == 0x7f)
                return orvenko::fail("a desktop entry cannot hold a command with a control character");
        bool program = line.empty();
        if (!program) line += ' ';
        if (!program && is_plain(argument)) {
            line += argument;
            continue;
        }
        line += '"';
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            if (c == '%') line += '%';
            line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace platform::linux_desktop
