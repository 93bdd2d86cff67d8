#pragma once
// The asynchronous runtime: a small pool of worker threads running asio tasks and timers, and a
// separate blocking pool for work that waits on the system. Created once, before the event loop
// starts; alive until the process ends. Any thread may spawn.

#include <exception>
#include <functional>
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
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace shell {

// How a task's owner puts its own state right after the task threw; the failure is logged already.
using TaskFailed = std::function<void()>;

// The end of a spawned task: an exception that left it is logged as "{} failed: {}" (the task's
// name, what the exception says) under "orvenko_core", then the owner's `on_failure` runs. Nothing
// a task throws is lost without a line.
struct TaskEnd {
    std::string name;
    TaskFailed on_failure;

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
    asio::thread_pool& blocking_pool() { return m_blocking; }
    // Runs work on the blocking pool one piece at a time, in the order it was posted: requests that
    // change one thing on the system, where the last one asked for must be the last one done.
    using BlockingStrand = asio::strand<asio::thread_pool::executor_type>;
    BlockingStrand& blocking_in_order() { return m_blocking_in_order; }
    // Runs work one piece at a time on a worker, in the order it was posted: the commands that use
    // the database, so that none of them waits on the UI thread and their order is the pages'.
    using Strand = asio::strand<asio::io_context::executor_type>;
    Strand& in_order() { return m_in_order; }

    // Starts a task and lets it run on its own: nothing awaits or cancels it. `name` says in the log
    // which task failed, if it throws (TaskEnd).
    void spawn(std::string name, asio::awaitable<void> task, TaskFailed on_failure = {}) {
        spawn_on(m_io.get_executor(), std::move(name), std::move(task), std::move(on_failure));
    }
    // The same on another executor of the runtime, such as a strand of the task's own.
    template <class Executor>
    static void spawn_on(const Executor& executor, std::string name, asio::awaitable<void> task,
                         TaskFailed on_failure = {}) {
        asio::co_spawn(executor, std::move(task), TaskEnd{std::move(name), std::move(on_failure)});
    }

    // Runs `work` on the blocking pool; the awaiting task resumes on a worker with its result, or
    // with what it threw: an exception must not end a thread of the pool, and with it the process.
    template <class Work>
    asio::awaitable<std::invoke_result_t<Work>> run_blocking(Work work);

private:
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    asio::thread_pool m_blocking;
    // After the pool, so that it goes before the pool does.
    BlockingStrand m_blocking_in_order;
    Strand m_in_order;
    std::vector<std::thread> m_workers;
};

// Not a coroutine itself: as a coroutine, g++ 12 destroyed the work twice (once in the coroutine's
// frame, once on the pool) when a lambda inside it captured the parameter by move.
template <class Work>
asio::awaitable<std::invoke_result_t<Work>> Runtime::run_blocking(Work work) {
    using Value = std::invoke_result_t<Work>;
    // The completion carries a value also when the work threw; the awaiting task never sees it.
    static_assert(std::is_default_constructible_v<Value>);
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, Value)>(
        [this, work = std::move(work)](auto handler) mutable {
            asio::post(m_blocking, [work = std::move(work), handler = std::move(handler)]() mutable {
                std::exception_ptr thrown;
                Value value{};
                try {
                    value = work();
                } catch (...) {
                    thrown = std::current_exception();
                }
                auto resume_on = asio::get_associated_executor(handler);
                asio::post(resume_on, [handler = std::move(handler), thrown = std::move(thrown),
                                       value = std::move(value)]() mutable {
                    std::move(handler)(std::move(thrown), std::move(value));
                });
            });
        },
        asio::use_awaitable);
}

}  // namespace shell
