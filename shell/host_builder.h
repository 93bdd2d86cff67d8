#pragma once
// The builder over a platform backend: it collects what the core asks for into one HostConfig and
// hands it, with the backend, to the Host that build() makes. Process's first thread.

#include <memory>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "shell/builder.h"

namespace shell {

// `args` is the process's command line.
std::unique_ptr<Builder> make_host_builder(std::vector<std::string> args, std::unique_ptr<Backend> backend);

}  // namespace shell
