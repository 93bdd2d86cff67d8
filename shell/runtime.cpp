#include "shell/runtime.h"

namespace shell {

void TaskEnd::operator()(const std::exception_ptr& thrown) const {
    if (thrown) orvenko::fatal::end_process({"task", name}, thrown);
}

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : m_guard(asio::make_work_guard(m_io)),
      m_blocking(blocking_threads),
      m_blocking_in_order(asio::make_strand(m_blocking)),
      m_in_order(asio::make_strand(m_io)) {
    // Work posted to the runtime that throws outside a task or a command's guard ends up here.
    for (unsigned i = 0; i < workers; ++i)
        m_workers.emplace_back([this] {
            orvenko::fatal::run_or_end({"thread", "runtime worker"}, [this] { m_io.run(); });
        });
}

Runtime::~Runtime() {
    m_guard.reset();
    m_io.stop();
    for (auto& worker : m_workers) worker.join();
    m_blocking.join();
}

}  // namespace shell
