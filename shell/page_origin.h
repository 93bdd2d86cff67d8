#pragma once
// The origin the program's own pages are served under, e.g. "pavlune://app". Any thread.

#include <string>
#include <string_view>

#include "config/app_context.h"

namespace shell {

// The address of a page of the program, e.g. "pavlune://app/index.html".
std::string page_uri(const config::AppContext& context, std::string_view page);

bool is_own_origin(const config::AppContext& context, std::string_view uri);

}  // namespace shell
