#include "shell/page_origin.h"

namespace shell {

std::string page_uri(const config::AppContext& context, std::string_view page) {
    return context.page_origin + "/" + std::string(page);
}

bool is_own_origin(const config::AppContext& context, std::string_view uri) {
    return uri.starts_with(context.page_origin) &&
           (uri.size() == context.page_origin.size() || uri[context.page_origin.size()] == '/');
}

}  // namespace shell
