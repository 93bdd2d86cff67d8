#pragma once
// The asynchronous runtime: a small pool of worker threads running asio tasks and timers, and a
// separate blocking pool for work that waits on the system. Created once, before the event loop
// starts; alive until the process ends. Any thread may spawn.

#include <exception>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "base/fatal.h"

namespace shell {

// The end of a spawned task: an exception that left it ends the process, the line naming the task
// ("task {name} threw: {what}").
struct TaskEnd {
    std::string name;

    void operator()(const std::exception_ptr& thrown) const;
};

class Runtime {
public:
    // Each web request waits on a blocking thread for its whole answer (up to 12 s), so the pool is
    // wide enough for the pages' bursts of reads (32 at once) with room left for other blocking work.
    explicit Runtime(unsigned workers = 4, unsigned blocking_threads = 64);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& io() { return m_io; }
    asio::io_context& blocking_pool() { return m_blocking; }
    // Runs work one piece at a time on a worker, in the order it was posted: the commands that use
    // the database, so that none of them waits on the UI thread and their order is the pages'.
    using Strand = asio::strand<asio::io_context::executor_type>;
    Strand& in_order() { return m_in_order; }

    // Starts a task and lets it run on its own: nothing awaits or cancels it. `name` says in the log
    // which task threw, if one does (TaskEnd).
    void spawn(std::string name, asio::awaitable<void> task) {
        spawn_on(m_io.get_executor(), std::move(name), std::move(task));
    }
    // The same on another executor of the runtime, such as a strand of the task's own.
    template <class Executor>
    static void spawn_on(const Executor& executor, std::string name, asio::awaitable<void> task) {
        asio::co_spawn(executor, std::move(task), TaskEnd{std::move(name)});
    }

    // Runs `work` on the blocking pool; the awaiting task resumes on a worker with its result. Work
    // that throws ends the process there.
    template <class Work>
    asio::awaitable<std::invoke_result_t<Work>> run_blocking(Work work);

private:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    asio::io_context m_io;
    WorkGuard m_io_guard;
    asio::io_context m_blocking;
    WorkGuard m_blocking_guard;
    Strand m_in_order;
    std::vector<std::thread> m_workers;
    std::vector<std::thread> m_blocking_threads;
};

// Not a coroutine itself: as a coroutine, g++ 12 destroyed the work twice (once in the coroutine's
// frame, once on the pool) when a lambda inside it captured the parameter by move.
template <class Work>
asio::awaitable<std::invoke_result_t<Work>> Runtime::run_blocking(Work work) {
    using Value = std::invoke_result_t<Work>;
    return asio::async_initiate<decltype(asio::use_awaitable), void(Value)>(
        [this, work = std::move(work)](auto handler) mutable {
            asio::post(m_blocking, [work = std::move(work), handler = std::move(handler)]() mutable {
                Value value = orvenko::fatal::run_or_end({"blocking work", "of a task"}, work);
                auto resume_on = asio::get_associated_executor(handler);
                asio::post(resume_on, [handler = std::move(handler), value = std::move(value)]() mutable {
                    std::move(handler)(std::move(value));
                });
            });
        },
        asio::use_awaitable);
}

}  // namespace shell
