#include "shell/runtime.h"

#include "base/escape.h"
#include "base/log.h"
#include "base/thrown.h"

namespace shell {

void TaskEnd::operator()(const std::exception_ptr& thrown) const {
    if (!thrown) return;
    orvenko::log::target("orvenko_core")
        .error("{} failed: {}", name, orvenko::escape_control(orvenko::thrown_text(thrown)));
    if (on_failure) on_failure();
}

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : m_guard(asio::make_work_guard(m_io)),
      m_blocking(blocking_threads),
      m_blocking_in_order(asio::make_strand(m_blocking)),
      m_in_order(asio::make_strand(m_io)) {
    for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { m_io.run(); });
}

Runtime::~Runtime() {
    m_guard.reset();
    m_io.stop();
    for (auto& worker : m_workers) worker.join();
    m_blocking.join();
}

}  // namespace shell
