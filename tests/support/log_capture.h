#pragma once
// Captures what one log target writes while the capture lives, whatever filter the environment
// set: the target is opened to every level for that time and put back afterwards.

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace test_support {

struct LogRecord {
    spdlog::level::level_enum level;
    std::string text;

    bool operator==(const LogRecord&) const = default;
};

inline void PrintTo(const LogRecord& record, std::ostream* out) {
    const auto level = spdlog::level::to_string_view(record.level);
    out->write(level.data(), static_cast<std::streamsize>(level.size()));
    *out << " " << record.text;
}

class LogCapture {
public:
    explicit LogCapture(std::string_view target);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // The records' texts, in order.
    std::vector<std::string> texts() const;

private:
    class Sink;
    spdlog::logger& m_logger;
    spdlog::level::level_enum m_previous_level;
    std::shared_ptr<Sink> m_sink;
};

}  // namespace test_support
