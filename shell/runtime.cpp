#include "shell/runtime.h"

namespace shell {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : m_guard(asio::make_work_guard(m_io)), m_blocking(blocking_threads), m_in_order(asio::make_strand(m_io)) {
    for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { m_io.run(); });
}

Runtime::~Runtime() {
    m_guard.reset();
    m_io.stop();
    for (auto& worker : m_workers) worker.join();
    m_blocking.join();
}

}  // namespace shell
