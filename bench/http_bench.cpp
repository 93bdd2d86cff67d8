// The web API client's two hot paths, each against its floor measured in the same run:
// - `api_get` answered from a fresh cached copy, against `Db::cache_get` alone: what the read costs
//   beyond the database is the URL rule, the hop onto the runtime and back (measured on its own
//   too), the JSON parse and reply;
// - 32 concurrent `cached_get`s against the stand-in service answering after 200 ms, against one
//   such read: on the runtime as the program builds it they should take about one answer time.

#include "core/commands.h"
#include "core/db.h"
#include "core/http.h"
#include "shell/shell.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include "bench/quiet_app.h"
#include "tests/support/temp_folder.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pavlune/service/service.h"

namespace {

using namespace std::chrono_literals;
using shell::Json;

constexpr int kConcurrentReads = 32;
constexpr std::string_view kCachedPath = "/api/daily";
constexpr std::string_view kDelayedPath = "/api/daily?__fault=delay=200";

using bench_support::QuietApp;

struct Bench {
    std::unique_ptr<pavlune::service::Service> service;
    test_support::TempFolder folder;
    std::shared_ptr<orvenko::Db> db;
    std::shared_ptr<QuietApp> app = std::make_shared<QuietApp>();
    std::shared_ptr<orvenko::Http> http;

    Bench() {
        auto started = pavlune::service::Service::start({});
        if (!started) throw std::runtime_error("the stand-in service did not start: " + started.error().message);
        service = std::move(*started);
        auto opened = orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
        if (!opened) throw std::runtime_error("cannot open the database: " + opened.error().message);
        db = *opened;
        http = orvenko::Http::make(service->origin(), "0.0.0-bench");
    }

    template <class T>
    std::future<T> start(asio::awaitable<T> task) {
        return asio::co_spawn(app->runtime().io(), std::move(task), asio::use_future);
    }
    std::future<orvenko::Result<orvenko::FetchResult>> read(std::string_view path) {
        return start(http->cached_get(app, db, std::string(path), 0ms));
    }
};

// Never destroyed: tasks on the runtime's workers may still hold the application as the process
// ends, and a runtime cannot end from one of its own workers.
Bench& bench() {
    static Bench& instance = *new Bench;
    return instance;
}

void cache_get_alone(benchmark::State& state) {
    auto& b = bench();
    auto url = b.service->origin() + std::string(kCachedPath);
    for (auto _ : state) benchmark::DoNotOptimize(b.db->cache_get(url));
}

// The hop onto the runtime and back that every asynchronous command makes, with nothing to do.
asio::awaitable<int> nothing() { co_return 0; }

void runtime_round_trip(benchmark::State& state) {
    auto& b = bench();
    for (auto _ : state) benchmark::DoNotOptimize(b.start(nothing()).get());
}

void api_get_from_cache(benchmark::State& state) {
    auto& b = bench();
    if (auto live = b.read(kCachedPath).get(); !live) {
        state.SkipWithError(live.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        auto reply = b.start(orvenko::commands::api_get(b.app, b.http, b.db, std::string(kCachedPath), 3600)).get();
        if (!reply || (*reply)["source"] != "cache") {
            state.SkipWithError("the read was not served from the cache");
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
}

void delayed_reads(benchmark::State& state) {
    auto& b = bench();
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::future<orvenko::Result<orvenko::FetchResult>>> reads;
        for (int i = 0; i < count; ++i) reads.push_back(b.read(kDelayedPath));
        for (auto& read : reads)
            if (auto result = read.get(); !result) {
                state.SkipWithError(result.error().message.c_str());
                return;
            }
    }
}

// Keeps each benchmark's mean real time per iteration, in nanoseconds, for the ratios at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_nanoseconds[run.benchmark_name()] =
                    run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    double at(const std::string& name) const {
        auto found = m_nanoseconds.find(name);
        return found == m_nanoseconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("cache_get", cache_get_alone);
    benchmark::RegisterBenchmark("runtime_round_trip", runtime_round_trip)->UseRealTime();
    benchmark::RegisterBenchmark("api_get/cache", api_get_from_cache)->UseRealTime();
    benchmark::RegisterBenchmark("cached_get/delay200", delayed_reads)
        ->Arg(1)
        ->Arg(kConcurrentReads)
        ->Iterations(5)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double cache_get = reporter.at("cache_get");
    double hop = reporter.at("runtime_round_trip/real_time");
    double api_get = reporter.at("api_get/cache/real_time");
    double one = reporter.at("cached_get/delay200/1/iterations:5/real_time");
    double many = reporter.at(fmt::format("cached_get/delay200/{}/iterations:5/real_time", kConcurrentReads));
    if (cache_get > 0 && api_get > 0)
        fmt::print(
            "api_get from the cache: {:.1f} us, {:.1f} x cache_get alone ({:.2f} us); the runtime's round trip "
            "alone: {:.1f} us\n",
            api_get / 1e3, api_get / cache_get, cache_get / 1e3, hop / 1e3);
    if (one > 0 && many > 0)
        fmt::print("{} concurrent reads answering after 200 ms: {:.0f} ms wall, {:.2f} x one read ({:.0f} ms)\n",
                   kConcurrentReads, many / 1e6, many / one, one / 1e6);
    benchmark::Shutdown();
    return 0;
}
