#include "tests/support/log_capture.h"

#include <algorithm>
#include <map>

#include <spdlog/sinks/dist_sink.h>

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

namespace {

// A logger's own list of sinks may not change while another thread writes through it, and
// background threads (keep-awake, countdowns) may still write when a capture ends. So each target
// gets one distributing sink, once, and captures come and go on that one under its lock.
spdlog::sinks::dist_sink_mt& captures_of(spdlog::logger& logger) {
    static std::mutex mutex;
    static std::map<spdlog::logger*, std::shared_ptr<spdlog::sinks::dist_sink_mt>> by_logger;
    std::scoped_lock lock(mutex);
    auto& captures = by_logger[&logger];
    if (!captures) {
        captures = std::make_shared<spdlog::sinks::dist_sink_mt>();
        logger.sinks().push_back(captures);
    }
    return *captures;
}

}  // namespace

LogCapture::LogCapture(std::string_view target)
    : m_logger(orvenko::log::target(target)), m_previous_level(m_logger.level()), m_sink(std::make_shared<Sink>()) {
    captures_of(m_logger).add_sink(m_sink);
    m_logger.set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    m_logger.set_level(m_previous_level);
    captures_of(m_logger).remove_sink(m_sink);
}

std::vector<LogRecord> LogCapture::records() const { return m_sink->records(); }

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> texts;
    for (const auto& record : records()) texts.push_back(record.text);
    return texts;
}

}  // namespace test_support
