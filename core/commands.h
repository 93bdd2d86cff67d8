#pragma once
// The bodies of the core's generic commands. The dispatcher reads their arguments.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/core.h"
#include "core/db.h"
#include "core/http.h"
#include "shell/shell.h"

namespace orvenko::commands {

nlohmann::ordered_json product_info(const Core& core);
nlohmann::ordered_json settings_all(Core& core);
Result<void> settings_set(Core& core, const std::string& key, const std::string& value);
void js_log(const std::string& level, const std::string& msg);
void window_show(shell::App& app, const std::string& label);
void window_hide(shell::App& app, const std::string& label);
void keep_awake(bool on);
// The test notification: shown also while notifications are switched off.
void test_toast(std::shared_ptr<shell::App> app, const Core& core);
// A cached read of the web API for the pages: the FetchResult as JSON, or the failure's text. A
// missing or null `max_age_sec` is 0, so the read always goes to the network.
asio::awaitable<Result<nlohmann::ordered_json>> api_get(std::shared_ptr<shell::App> app, std::shared_ptr<Http> http,
                                                        std::shared_ptr<Db> db, std::string path,
                                                        std::optional<std::uint64_t> max_age_sec);

}  // namespace orvenko::commands
