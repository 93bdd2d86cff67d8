#include "core/chat_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "base/fatal.h"
#include "base/utf8.h"

namespace orvenko {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kChatPath = "/api/chat";

// The length of the longest start of `bytes` that does not end inside a character: a sequence cut
// by the end of what has come so far waits for the rest of it. Malformed bytes count as whole.
std::size_t whole_characters(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const std::size_t start = utf8::start_before(bytes, bytes.size());
    const auto last = utf8::decode_at(bytes, start);
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const bool cut_short = !last.valid && start + last.length == bytes.size() && lead >= 0xC2 && lead <= 0xF4;
    return cut_short ? start : bytes.size();
}

}  // namespace

nlohmann::ordered_json to_json(const ChatPiece& piece) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = piece.status;
    json["text"] = piece.text;
    json["done"] = piece.done;
    return json;
}

// One answer: the transfer fills `ahead` on a blocking-pool thread, waiting while it is full; the
// page's reads empty it. `mutex` guards everything but the channel, which wakes a waiting read.
struct ChatStreams::Stream final : Http::StreamReceiver {
    // Asio 1.22 cannot build a channel of void(error_code) alone; the flag carries nothing.
    using Wake = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

    Stream(const asio::any_io_executor& executor, std::chrono::milliseconds patience)
        : wake(executor, 1), reader_patience(patience) {}

    std::mutex mutex;
    std::condition_variable room;
    Wake wake;
    const std::chrono::milliseconds reader_patience;
    long status = 0;
    std::string ahead;
    bool ended = false;
    bool closed = false;
    std::optional<Error> failure;
    bool reader_waiting = false;
    Clock::time_point last_asked = Clock::now();
    // Set once the page stopped reading, read without the mutex by the registry.
    std::atomic<bool> abandoned{false};

    void run(const Http& http, const std::string& json_body) {
        auto sent = http.post_streamed(kChatPath, json_body, *this);
        {
            std::lock_guard lock(mutex);
            ended = true;
            if (!sent && !closed) failure = std::move(sent.error());
        }
        wake_reader();
    }

    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        room.notify_all();
        // A read still waiting wakes, and finds the answer closed.
        wake.cancel();
    }

    // A wake-up already waiting in the channel is as good as a second one.
    void wake_reader() { (void)wake.try_send(asio::error_code{}, true); }

    bool on_head(long head_status) override {
        std::lock_guard lock(mutex);
        status = head_status;
        return !must_stop();
    }

    bool on_body(std::string_view bytes) override {
        std::unique_lock lock(mutex);
        const auto check_every = std::min<std::chrono::milliseconds>(reader_patience, 1s);
        while (!must_stop() && ahead.size() >= kMaxAheadBytes) room.wait_for(lock, check_every);
        if (must_stop()) return false;
        ahead.append(bytes);
        lock.unlock();
        wake_reader();
        return true;
    }

    bool keep_going() override {
        std::lock_guard lock(mutex);
        return !must_stop();
    }

    // Held: `mutex`. The transfer ends once the answer is closed or its page has stopped asking.
    bool must_stop() {
        if (closed) return true;
        if (!reader_waiting && Clock::now() - last_asked >= reader_patience) abandoned = true;
        return abandoned;
    }

    // Held: `mutex`. What the next read gives, or nothing while there is nothing to give yet. Its
    // text is the bytes as they came; the reader makes them valid once it has let go of the lock,
    // which the UI thread's commands wait for.
    std::optional<Result<ChatPiece>> take() {
        if (closed) return fail("the chat answer was cancelled");
        if (status == 0 && !ended) return std::nullopt;
        std::string_view rest(ahead);
        std::string_view piece = rest.substr(0, kMaxPieceBytes);
        const bool last = ended && piece.size() == rest.size();
        // At the end, a character left cut short is as malformed as any other.
        if (!last) piece = piece.substr(0, whole_characters(piece));
        if (piece.empty() && !ended) return std::nullopt;
        if (piece.empty() && failure) return fail(*failure);
        ChatPiece given{status, std::string(piece), last && !failure};
        ahead.erase(0, piece.size());
        return given;
    }
};

ChatStreams::ChatStreams(std::chrono::milliseconds reader_patience) : m_reader_patience(reader_patience) {}

ChatStreams::~ChatStreams() {
    for (auto& [id, stream] : m_open) stream->close();
}

std::uint64_t ChatStreams::open(shell::App& app, std::shared_ptr<const Http> http, std::string json_body) {
    auto stream = std::make_shared<Stream>(app.runtime().io().get_executor(), m_reader_patience);
    std::vector<std::shared_ptr<Stream>> dropped;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_open, [&](const auto& entry) {
            if (!entry.second->abandoned) return false;
            dropped.push_back(entry.second);
            return true;
        });
        // The map is in the order the answers were opened.
        while (m_open.size() >= kMaxOpen) {
            dropped.push_back(m_open.begin()->second);
            m_open.erase(m_open.begin());
        }
        id = ++m_last_id;
        m_open.emplace(id, stream);
    }
    for (auto& old : dropped) old->close();
    asio::post(app.runtime().blocking_pool(), [stream, http = std::move(http), body = std::move(json_body)] {
        fatal::run_or_end({"blocking work", "of a chat answer"}, [&] { stream->run(*http, body); });
    });
    return id;
}

asio::awaitable<Result<ChatPiece>> ChatStreams::read(std::uint64_t id) {
    auto stream = find(id);
    if (!stream) co_return fail(fmt::format("no chat answer {} is open", id));
    for (;;) {
        std::optional<Result<ChatPiece>> piece;
        {
            std::lock_guard lock(stream->mutex);
            stream->last_asked = Clock::now();
            piece = stream->take();
            stream->reader_waiting = !piece;
        }
        if (piece) {
            stream->room.notify_all();
            if (!*piece || (*piece)->done) cancel(id);
            if (*piece) (*piece)->text = utf8::to_valid_lossy((*piece)->text);
            co_return std::move(*piece);
        }
        co_await stream->wake.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    }
}

void ChatStreams::cancel(std::uint64_t id) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_open.find(id);
        if (found == m_open.end()) return;
        stream = std::move(found->second);
        m_open.erase(found);
    }
    stream->close();
}

std::shared_ptr<ChatStreams::Stream> ChatStreams::find(std::uint64_t id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_open.find(id);
    return found == m_open.end() ? nullptr : found->second;
}

}  // namespace orvenko
