#include "shell/command_boundary.h"

#include <fmt/format.h>

#include "base/escape.h"
#include "base/log.h"
#include "base/thrown.h"

namespace shell {

void reject_thrown(CommandCall& call, const std::exception_ptr& thrown) {
    const auto text = fmt::format("command {} failed: {}", call.name, orvenko::thrown_text(thrown));
    // What an exception says may quote what a page sent.
    orvenko::log::target("orvenko_core::commands").error("{}", orvenko::escape_control(text));
    call.responder.reject(text);
}

}  // namespace shell
