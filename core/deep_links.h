#pragma once
// Later launches of the program: a second launch hands its arguments to the running instance.

#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace orvenko {

// The single-instance callback: a later launch of the program handed over its arguments. UI thread.
void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args);

}  // namespace orvenko
