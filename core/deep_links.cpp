#include "core/deep_links.h"

#include "base/escape.h"
#include "base/log.h"
#include "core/startup.h"

namespace orvenko {

void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args) {
    log::target("orvenko_core").info("second instance: {}", quoted_list(args));
    show_main(*app);
}

}  // namespace orvenko
