// Chat answers streamed through the native client, against the stand-in service and, where the
// origin's side of the connection is the point, a small endless server of the test's own, all on
// 127.0.0.1 with a real runtime.

#include "core/chat_stream.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "pavlune/service/service.h"
#include "tests/support/eventually.h"
#include "tests/support/recording_app.h"

namespace orvenko {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using pavlune::service::Service;

constexpr std::string_view kVersion = "1.2.3";
const std::string kQuestion =
    R"({"messages":[{"role":"user","content":"Can I use tofu?"}],"context":{"title":"Kung Pao Chicken","facts":"Serves 4"}})";

// Stands for an origin that answers every chat with an endless stream and counts what it wrote and
// how often a client hung up on it.
class EndlessOrigin {
public:
    static constexpr std::string_view kBlock = "data: {\"delta\":\"more \"}\n\n";

    EndlessOrigin() {
        m_server.Post("/api/chat", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
                static const std::string blocks = [] {
                    std::string text;
                    while (text.size() < 64 * 1024) text += kBlock;
                    return text;
                }();
                while (!m_stopping) {
                    if (!sink.write(blocks.data(), blocks.size())) {
                        ++m_hang_ups;
                        return false;
                    }
                    m_written += blocks.size();
                }
                return false;
            });
        });
        // Bound and listening from here on; connections wait until the thread accepts them.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~EndlessOrigin() {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::size_t written() const { return m_written; }
    int hang_ups() const { return m_hang_ups; }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_written{0};
    std::atomic<int> m_hang_ups{0};
};

using test_support::eventually;

class ChatStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto started = Service::start({});
        ASSERT_TRUE(started) << started.error().message;
        m_service = std::move(*started);
    }
    static void TearDownTestSuite() { m_service.reset(); }

    std::uint64_t open(const std::string& origin, std::string body = kQuestion) {
        return chats->open(*app, Http::make(origin, kVersion), std::move(body));
    }

    // The stand-in's fault for every request from now on; the answer's path admits no query.
    static void set_run_fault(const std::string& spec) {
        httplib::Client client("127.0.0.1", m_service->port());
        ASSERT_EQ(client.Post("/__fault", spec, "text/plain")->status, 200) << spec;
    }
    void TearDown() override { set_run_fault(""); }

    // What the stand-in answers the same question when asked directly.
    static std::string direct_answer() {
        httplib::Client client("127.0.0.1", m_service->port());
        return client.Post("/api/chat", kQuestion, "application/json")->body;
    }
    static Json last_request() {
        httplib::Client client("127.0.0.1", m_service->port());
        return Json::parse(client.Get("/__last")->body);
    }

    // One read, or a failure naming the time-out when none came back.
    Result<ChatPiece> read(std::uint64_t id) {
        auto reply = asio::co_spawn(app->runtime().io(), chats->read(id), asio::use_future);
        if (reply.wait_for(10s) != std::future_status::ready) return fail("the read never came back");
        return reply.get();
    }

    // Reads to the end: every piece, then the failure that ended the answer if one did.
    struct Answer {
        std::vector<ChatPiece> pieces;
        std::optional<std::string> failure;
        std::string text() const {
            std::string all;
            for (const auto& piece : pieces) all += piece.text;
            return all;
        }
    };
    Answer read_all(std::uint64_t id) {
        Answer answer;
        for (;;) {
            auto piece = read(id);
            if (!piece) {
                answer.failure = piece.error().message;
                return answer;
            }
            answer.pieces.push_back(*piece);
            if (piece->done) return answer;
        }
    }

    static inline std::unique_ptr<Service> m_service;
    // Outlives the answers, which end before it stops.
    EndlessOrigin endless;
    std::shared_ptr<test_support::RecordingApp> app = std::make_shared<test_support::RecordingApp>();
    std::shared_ptr<ChatStreams> chats = std::make_shared<ChatStreams>();
};

TEST_F(ChatStreamTest, AnAnswerArrivesWholeFromARequestSentAsThePageWroteIt) {
    auto id = open(m_service->origin());
    auto answer = read_all(id);
    auto sent = last_request();

    ASSERT_FALSE(answer.failure) << *answer.failure;
    EXPECT_EQ(answer.text(), direct_answer());
    for (const auto& piece : answer.pieces) EXPECT_EQ(piece.status, 200);
    EXPECT_EQ(to_json(answer.pieces.back())["done"], true);

    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["path"], "/api/chat");
    EXPECT_EQ(sent["body"], kQuestion);
    EXPECT_EQ(sent["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(sent["userAgent"], "OrvenkoApp/1.2.3");

    // The piece that ended the answer closed it.
    auto after = read(id);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, fmt::format("no chat answer {} is open", id));
}

TEST_F(ChatStreamTest, WhatTheOriginDidReachesTheReaderInOrder) {
    const std::string plain = direct_answer();
    const std::string closed_origin = [] {
        auto stopped = Service::start({});
        return (*stopped)->origin();
    }();  // stopped again at once: nothing listens there
    struct Case {
        std::string_view fault;
        std::string origin;
        long status;
        bool fails;     // the answer ends with a failure after what came
        bool complete;  // what came is the whole plain answer
    };
    const Case cases[] = {
        {"status=503", m_service->origin(), 503, false, false},
        {"cut", m_service->origin(), 200, true, false},
        {"splitutf8,slow=30", m_service->origin(), 200, false, true},
        {"", closed_origin, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.empty() ? "connection refused" : c.fault);
        set_run_fault(std::string(c.fault));
        auto answer = read_all(open(c.origin));

        EXPECT_EQ(answer.failure.has_value(), c.fails);
        for (const auto& piece : answer.pieces) EXPECT_EQ(piece.status, c.status);
        // A character cut between two chunks arrives whole, never as a replacement.
        EXPECT_EQ(answer.text().find(utf8::kReplacementText), std::string::npos);
        if (c.complete) {
            EXPECT_EQ(answer.text(), plain);
        }
        if (c.status == 503) {
            EXPECT_TRUE(Json::parse(answer.text()).contains("error")) << answer.text();
        }
        if (c.fault == "cut") {
            EXPECT_FALSE(answer.text().empty());
            EXPECT_TRUE(plain.starts_with(answer.text())) << answer.text();
        }
        if (c.status == 0) {
            EXPECT_TRUE(answer.pieces.empty());
        }
    }
}

TEST_F(ChatStreamTest, AReaderThatStopsAskingHoldsTheOriginBack) {
    auto id = open(endless.origin());
    std::string seen;
    auto read_some = [&](int reads) {
        for (int i = 0; i < reads; ++i) {
            auto piece = read(id);
            ASSERT_TRUE(piece) << piece.error().message;
            EXPECT_LE(piece->text.size(), ChatStreams::kMaxPieceBytes);
            seen += piece->text;
        }
    };
    read_some(3);

    // Nothing is read now: once the buffers on the way are full the origin can write no more.
    std::size_t settled = 0;
    ASSERT_TRUE(eventually([&] {
        std::size_t before = endless.written();
        std::this_thread::sleep_for(300ms);
        settled = endless.written();
        return settled == before;
    })) << "the origin went on writing: "
        << endless.written() << " bytes";
    EXPECT_LT(settled, 64u << 20);

    // It goes on where the reader left it, nothing lost and nothing twice.
    read_some(20);
    const std::string_view block = EndlessOrigin::kBlock;
    std::size_t at = 0;
    while (at < seen.size() && seen[at] == block[at % block.size()]) ++at;
    EXPECT_EQ(at, seen.size()) << seen.substr(at > 40 ? at - 40 : 0, 80);
}

TEST_F(ChatStreamTest, CancellingEndsTheConnectionAndFailsTheReadWaitingOnIt) {
    auto flooded = open(endless.origin());
    ASSERT_TRUE(read(flooded));
    chats->cancel(flooded);
    EXPECT_TRUE(eventually([&] { return endless.hang_ups() == 1; }));
    EXPECT_FALSE(read(flooded));

    // An origin that falls silent after two pieces: the next read waits until the cancel.
    set_run_fault("stall=20000");
    auto stalled = open(m_service->origin());
    for (std::string before_the_stall; std::ranges::count(before_the_stall, '\n') < 4;) {
        auto piece = read(stalled);
        ASSERT_TRUE(piece) << piece.error().message;
        before_the_stall += piece->text;
    }
    auto waiting = asio::co_spawn(app->runtime().io(), chats->read(stalled), asio::use_future);
    ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    chats->cancel(stalled);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    auto failed = waiting.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "the chat answer was cancelled");
}

TEST_F(ChatStreamTest, AnAnswerWhosePageStoppedAskingEndsAndTheOldestGivesWayToANewOne) {
    chats = std::make_shared<ChatStreams>(300ms);
    open(endless.origin());
    EXPECT_TRUE(eventually([&] { return endless.hang_ups() == 1; }));

    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i <= ChatStreams::kMaxOpen; ++i) ids.push_back(open(m_service->origin()));
    auto oldest = read(ids.front());
    ASSERT_FALSE(oldest);
    EXPECT_EQ(oldest.error().message, fmt::format("no chat answer {} is open", ids.front()));
    auto newest = read_all(ids.back());
    EXPECT_FALSE(newest.failure);
    EXPECT_EQ(newest.text(), direct_answer());
}

}  // namespace
}  // namespace orvenko
