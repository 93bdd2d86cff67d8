#pragma once
// The kitchen application's background jobs: keeping today's pick fresh in the web cache, and
// turning it into a morning and a dinner-time idea.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/json_text.h"
#include "core/jobs.h"
#include "shell/shell.h"

namespace pavlune {

// "daily-refresh", "dinner-idea", "morning-idea", in that order.
std::vector<orvenko::JobSpec> kitchen_jobs();

asio::awaitable<void> daily_refresh(std::shared_ptr<shell::App> app);
asio::awaitable<void> dinner_idea(std::shared_ptr<shell::App> app);
asio::awaitable<void> morning_idea(std::shared_ptr<shell::App> app);

// Today's pick from the cache or the web (at most a day old, or any copy when offline); none on
// any failure.
asio::awaitable<std::optional<orvenko::Json>> fetch_daily(std::shared_ptr<shell::App> app);
// Hands the notification to the core, which shows it unless notifications are switched off.
void job_notify(const std::shared_ptr<shell::App>& app, std::string title, std::string body, std::string route);

struct Idea {
    std::string title;
    std::string body;
    std::string route;

    bool operator==(const Idea&) const = default;
};

// What the two ideas say about a pick; members of another JSON type count as absent.
Idea dinner_idea_for(const std::optional<orvenko::Json>& pick);
std::optional<Idea> morning_idea_for(const std::optional<orvenko::Json>& pick);

}  // namespace pavlune
