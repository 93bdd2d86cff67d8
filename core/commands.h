#pragma once
// The bodies of the core's generic commands. The dispatcher reads their arguments.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "shell/shell.h"

namespace orvenko::commands {

nlohmann::ordered_json product_info(const Core& core);
void js_log(const std::string& level, const std::string& msg);
void window_show(shell::App& app, const std::string& label);
void window_hide(shell::App& app, const std::string& label);
void keep_awake(bool on);

}  // namespace orvenko::commands
