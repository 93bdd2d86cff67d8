#include "tests/support/log_capture.h"

#include <algorithm>

#include "base/log.h"

namespace test_support {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogRecord> records() {
        std::scoped_lock lock(mutex_);
        return m_records;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        m_records.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<LogRecord> m_records;
};

LogCapture::LogCapture(std::string_view target)
    : m_logger(orvenko::log::target(target)), m_previous_level(m_logger.level()), m_sink(std::make_shared<Sink>()) {
    m_logger.sinks().push_back(m_sink);
    m_logger.set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    m_logger.set_level(m_previous_level);
    std::erase(m_logger.sinks(), std::static_pointer_cast<spdlog::sinks::sink>(m_sink));
}

std::vector<LogRecord> LogCapture::records() const { return m_sink->records(); }

}  // namespace test_support
