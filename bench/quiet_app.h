#pragma once
// The shell stripped to what the benchmarked commands touch: no windows, events counted rather than
// delivered, and a real runtime of the given size.

#include <atomic>
#include <cstdint>
#include <future>

#include <asio/post.hpp>

#include "shell/shell.h"

namespace bench_support {

class QuietApp final : public shell::App {
public:
    explicit QuietApp(unsigned workers = 4, unsigned blocking_threads = 64)
        : shell::App(std::make_shared<shell::InlineUiThread>()), m_runtime(workers, blocking_threads) {}

    std::shared_ptr<shell::Window> window(std::string_view) override { return nullptr; }
    shell::StateRegistry& state() override { return m_state; }
    shell::Runtime& runtime() override { return m_runtime; }
    std::vector<std::string> args() const override { return {}; }
    void register_shortcut(const shell::ShortcutRequest&, shell::ShortcutPressed, shell::ShortcutOutcome) override {}
    shell::Result<std::filesystem::path> app_data_dir() const override { return orvenko::fail("no data folder"); }
    shell::Result<void> open_url(const std::string&) override { return orvenko::fail("no URL opener"); }

    std::int64_t events() const { return m_events; }

    // Returns once the work queued on the in-order strand so far has run and let go of this
    // application. An owner calls it before it lets go, or the last reference could fall on a
    // worker, which cannot wait for itself as the runtime ends.
    void drain_in_order() {
        std::promise<void> passed;
        asio::post(m_runtime.in_order(), [&passed] { passed.set_value(); });
        passed.get_future().wait();
    }

protected:
    void deliver_event(const std::optional<std::string>&, const std::string&, const std::string&) override {
        ++m_events;
    }
    void exit_now(int) override {}

private:
    std::atomic<std::int64_t> m_events{0};
    shell::StateRegistry m_state;
    shell::Runtime m_runtime;
};

}  // namespace bench_support
