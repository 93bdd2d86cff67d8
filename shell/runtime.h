#pragma once
// The asynchronous runtime: a small pool of worker threads running asio tasks and timers, and a
// separate blocking pool for work that waits on the system. Created once, before the event loop
// starts; alive until the process ends. Any thread may spawn.

#include <functional>
#include <thread>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace shell {

class Runtime {
public:
    explicit Runtime(unsigned workers = 4, unsigned blocking_threads = 2);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& io() { return m_io; }
    asio::thread_pool& blocking_pool() { return m_blocking; }

    // Starts a task and lets it run on its own: nothing awaits or cancels it.
    void spawn(asio::awaitable<void> task) { asio::co_spawn(m_io, std::move(task), asio::detached); }

    // Runs `work` on the blocking pool; the awaiting task resumes on a worker with its result.
    template <class Work>
    asio::awaitable<std::invoke_result_t<Work>> run_blocking(Work work);

private:
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    asio::thread_pool m_blocking;
    std::vector<std::thread> m_workers;
};

template <class Work>
asio::awaitable<std::invoke_result_t<Work>> Runtime::run_blocking(Work work) {
    using Value = std::invoke_result_t<Work>;
    auto resume_on = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Value)>(
        [this, resume_on, work = std::move(work)](auto handler) mutable {
            asio::post(m_blocking, [resume_on, work = std::move(work), handler = std::move(handler)]() mutable {
                Value value = work();
                asio::post(resume_on, [handler = std::move(handler), value = std::move(value)]() mutable {
                    std::move(handler)(std::move(value));
                });
            });
        },
        asio::use_awaitable);
}

}  // namespace shell
