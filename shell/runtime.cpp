#include "shell/runtime.h"

#include <string_view>

namespace shell {

void TaskEnd::operator()(const std::exception_ptr& thrown) const {
    if (thrown) orvenko::fatal::end_process({"task", name}, thrown);
}

namespace {

// Both pools are run by threads of our own, not by asio's thread pool, which catches what its work
// throws and so unwinds every frame in between before it ends the process. Work posted to a pool
// that throws outside a task's or a command's guard is named after the pool.
std::vector<std::thread> run_on_threads(asio::io_context& pool, unsigned count, std::string_view name) {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < count; ++i)
        threads.emplace_back([&pool, name] { orvenko::fatal::run_or_end({"thread", name}, [&pool] { pool.run(); }); });
    return threads;
}

}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : m_io_guard(asio::make_work_guard(m_io)),
      m_blocking_guard(asio::make_work_guard(m_blocking)),
      m_in_order(asio::make_strand(m_io)),
      m_workers(run_on_threads(m_io, workers, "runtime worker")),
      m_blocking_threads(run_on_threads(m_blocking, blocking_threads, "blocking pool")) {}

Runtime::~Runtime() {
    m_io_guard.reset();
    m_io.stop();
    for (auto& worker : m_workers) worker.join();
    // The blocking work still under way is waited for, as the tasks' own threads have ended.
    m_blocking_guard.reset();
    for (auto& thread : m_blocking_threads) thread.join();
}

}  // namespace shell
