#pragma once
// Scheduled jobs as the application describes them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "shell/shell.h"

namespace orvenko {

struct Interval {
    std::chrono::seconds first;
    std::chrono::seconds every;
};

struct Daily {
    std::optional<std::vector<int>> days;  // Monday = 0
    std::string time_key;
    std::string default_time;
};

using JobSchedule = std::variant<Interval, Daily>;

// Each call makes a new, not yet started body of the job.
using JobFactory = std::function<asio::awaitable<void>(std::shared_ptr<shell::App>)>;

struct JobSpec {
    std::string name;
    JobSchedule schedule;
    JobFactory run;
};

}  // namespace orvenko
