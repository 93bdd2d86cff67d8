// The stand-in service, run in-process on 127.0.0.1 and spoken to over real
// sockets the way the program's clients do.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/percent.h"
#include "pavlune/service/service.h"
#include "text.h"

namespace {

using nlohmann::json;
using pavlune::service::Service;

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto started = Service::start(pavlune::service::ServiceConfig{});  // 127.0.0.1, any free port
        ASSERT_TRUE(started) << started.error().message;
        m_service = std::move(*started);
    }
    static void TearDownTestSuite() { m_service.reset(); }

    static httplib::Client client() {
        httplib::Client c("127.0.0.1", m_service->port());
        c.set_read_timeout(10, 0);
        return c;
    }

    static inline std::unique_ptr<Service> m_service;
};

// What a chat client sees: each chunk exactly as it arrived.
struct ChatReply {
    int status = 0;
    httplib::Error error = httplib::Error::Success;
    std::string content_type;
    std::vector<std::string> chunks;

    std::string body() const {
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }
    // The answer text, decoded the way the pages do it: split at blank lines.
    std::string answer() const {
        std::string text;
        const std::string all = body();
        for (std::size_t start = 0, end = all.find("\n\n"); end != std::string::npos;
             start = end + 2, end = all.find("\n\n", start)) {
            std::string_view block = std::string_view(all).substr(start, end - start);
            if (block.starts_with("data:")) text += json::parse(block.substr(5)).at("delta").get<std::string>();
        }
        return text;
    }
};

// `hang_up_after`: the client stops reading and closes the connection once this many bytes came.
ChatReply ask(httplib::Client& c, const std::string& fault, std::size_t hang_up_after = SIZE_MAX) {
    ChatReply reply;
    std::size_t received = 0;
    httplib::Request req;
    req.method = "POST";
    req.path = fault.empty() ? "/api/chat" : "/api/chat?__fault=" + fault;
    req.set_header("Content-Type", "application/json");
    req.body = json{{"messages", {{{"role", "user"}, {"content", "Can I use tofu instead of chicken?"}}}},
                    {"context", {{"title", "Kung Pao Chicken"}, {"facts", {"Serves 4"}}}}}
                   .dump();
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        reply.chunks.emplace_back(data, size);
        received += size;
        return received < hang_up_after;
    };
    auto result = c.send(req);
    reply.error = result.error();
    if (result) {
        reply.status = result->status;
        reply.content_type = result->get_header_value("Content-Type");
    }
    return reply;
}

bool splits_a_character(const std::string& chunk) {
    // A chunk that ends on a lead byte or inside a multi-byte sequence.
    for (std::size_t back = 1; back <= 3 && back <= chunk.size(); ++back) {
        auto byte = static_cast<unsigned char>(chunk[chunk.size() - back]);
        if ((byte & 0xC0) == 0xC0) return back < (byte >= 0xF0 ? 4u : byte >= 0xE0 ? 3u : 2u);
        if ((byte & 0x80) == 0) return false;
    }
    return false;
}

TEST_F(ServiceTest, DailyRecipeIsCompleteAndItsPicturesAreServedFromTheRequestOrigin) {
    auto c = client();
    auto daily = c.Get("/api/daily");
    ASSERT_TRUE(daily);
    ASSERT_EQ(daily->status, 200);
    auto recipe = json::parse(daily->body);
    for (const char* field : {"id", "name", "thumb", "category", "area", "instructions", "steps", "ingredients", "tags",
                              "youtube", "source"}) {
        EXPECT_TRUE(recipe.contains(field)) << field;
    }
    EXPECT_GE(recipe["steps"].size(), 3u);
    EXPECT_TRUE(recipe["ingredients"][0].contains("measure"));

    EXPECT_EQ(json::parse(c.Get("/api/recipe/" + recipe["id"].get<std::string>())->body), recipe);

    auto thumb = recipe["thumb"].get<std::string>();
    std::string origin = "http://127.0.0.1:" + std::to_string(m_service->port());
    ASSERT_TRUE(thumb.starts_with(origin + "/")) << thumb;
    for (const auto& picture : {thumb, thumb + "/preview"}) {
        auto image = c.Get(picture.substr(origin.size()));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, 200) << picture;
        EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
        EXPECT_TRUE(image->body.starts_with("\x89PNG\r\n\x1a\n")) << picture;
    }
    EXPECT_LT(c.Get((thumb + "/preview").substr(origin.size()))->body.size(),
              c.Get(thumb.substr(origin.size()))->body.size());

    auto missing = c.Get("/api/recipe/no%20such%20id");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(json::parse(missing->body), json({{"error", "recipe not found"}}));
}

TEST_F(ServiceTest, PreflightOnAnyPathAllowsThePagesRequests) {
    auto c = client();
    for (const char* path : {"/api/chat", "/api/link/sync", "/api/daily", "/no/such/path"}) {
        auto preflight = c.Options(path, {{"Origin", "pavlune://app"},
                                          {"Access-Control-Request-Method", "POST"},
                                          {"Access-Control-Request-Headers", "content-type"}});
        ASSERT_TRUE(preflight) << path;
        EXPECT_EQ(preflight->status, 204) << path;
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*") << path;
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, POST") << path;
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "content-type") << path;
    }
    // Ordinary answers, errors included, carry the origin header and no cookie.
    for (const char* path : {"/api/categories", "/api/recipe/none", "/no/such/path"}) {
        auto answer = c.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "*") << path;
        EXPECT_FALSE(answer->has_header("Set-Cookie")) << path;
    }
}

TEST_F(ServiceTest, ChatAnswerStreamsOneBlockPerChunkAndFaultsReshapeTheChunks) {
    auto c = client();
    auto plain = ask(c, "");
    ASSERT_EQ(plain.error, httplib::Error::Success);
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.content_type, "text/event-stream");
    ASSERT_GE(plain.chunks.size(), 10u);
    for (const auto& chunk : plain.chunks) {
        EXPECT_TRUE(chunk.starts_with("data: {") && chunk.ends_with("}\n\n")) << chunk;
        EXPECT_EQ(chunk.find("\n\n"), chunk.size() - 2) << "more than one block in " << chunk;
    }
    EXPECT_EQ(plain.body().find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(plain.body().find("[DONE]"), std::string::npos);
    EXPECT_NE(plain.answer().find("Kung Pao Chicken"), std::string::npos);
    EXPECT_NE(plain.answer().find("tofu"), std::string::npos);

    struct Case {
        const char* fault;
        bool whole_blocks;      // every chunk ends with a block
        bool splits_character;  // some chunk ends inside a UTF-8 character
    };
    for (const auto& [fault, whole_blocks, splits_character] :
         {Case{"splitblock", false, false}, Case{"splitutf8", false, true}, Case{"slow=1", true, false}}) {
        auto reply = ask(c, fault);
        ASSERT_EQ(reply.error, httplib::Error::Success) << fault;
        EXPECT_EQ(reply.body(), plain.body()) << fault;
        EXPECT_EQ(std::ranges::all_of(reply.chunks, [](const auto& chunk) { return chunk.ends_with("\n\n"); }),
                  whole_blocks)
            << fault;
        EXPECT_EQ(std::ranges::any_of(reply.chunks, splits_a_character), splits_character) << fault;
    }

    // The line drops inside the fourth block, short of the length the answer declared.
    auto cut = ask(c, "cut");
    EXPECT_NE(cut.error, httplib::Error::Success);
    EXPECT_LT(cut.body().size(), plain.body().size());
    EXPECT_TRUE(plain.body().starts_with(cut.body()));
    ChatReply first_three;
    first_three.chunks = {plain.chunks[0], plain.chunks[1], plain.chunks[2]};
    EXPECT_EQ(cut.answer(), first_three.answer());
    EXPECT_FALSE(cut.body().ends_with("\n\n"));

    auto failed = ask(c, "status=503");
    EXPECT_EQ(failed.status, 503);
    EXPECT_TRUE(json::parse(failed.body()).contains("error"));
    auto bare = ask(c, "errorjson=0");
    EXPECT_EQ(bare.status, 500);
    EXPECT_FALSE(json::accept(bare.body()));
}

TEST_F(ServiceTest, ALongChatAnswerHasTheAskedNumberOfPiecesEachStampedWhenSent) {
    auto c = client();
    auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto reply = ask(c, "deltas=300,stamp,slow=1");
    ASSERT_EQ(reply.error, httplib::Error::Success);
    ASSERT_EQ(reply.chunks.size(), 300u);
    long long last = before;
    std::size_t paragraphs = 0;
    for (const auto& chunk : reply.chunks) {
        ASSERT_TRUE(chunk.starts_with("data: ") && chunk.ends_with("\n\n")) << chunk;
        auto block = json::parse(chunk.substr(6));
        auto sent = block.at("sentAt").get<long long>();
        EXPECT_GE(sent, last);
        last = sent;
        if (block.at("delta").get<std::string>().starts_with("\n\n")) ++paragraphs;
    }
    EXPECT_LT(last - before, 10000);
    EXPECT_EQ(paragraphs, 7u);

    // None at all is an answer that ends without a block.
    auto none = ask(c, "deltas=0");
    ASSERT_EQ(none.error, httplib::Error::Success);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.body(), "");
}

TEST_F(ServiceTest, AFloodedChatAnswerGoesOnPastAnyBoundUntilTheClientHangsUp) {
    auto c = client();
    constexpr std::size_t far_past_the_pages_bound = 16u << 20;
    auto flood = ask(c, "flood", far_past_the_pages_bound);
    EXPECT_EQ(flood.error, httplib::Error::Canceled);
    EXPECT_GE(flood.body().size(), far_past_the_pages_bound);
    // Whole data blocks all along, each a piece of the usual answer.
    auto plain = ask(c, "").answer();
    auto answer = flood.answer();
    EXPECT_GT(answer.size(), far_past_the_pages_bound / 2);
    EXPECT_TRUE(answer.starts_with(plain + plain)) << answer.substr(0, 400);
}

// The pages open a site row as the recipe named by its target's `id`, so a row that targets
// anything else leads to an error page.
TEST_F(ServiceTest, EverySiteSuggestionOpensTheRecipeItNames) {
    auto c = client();
    std::size_t rows = 0;
    // Prefixes of recipe names, of a category ("Chicken", "Dessert"), of an area, of an ingredient,
    // with blanks and in other cases; the brand's own prefix and a text nothing matches.
    for (const char* prefix :
         {"ch", "chi", "Chicken", "DESS", "dessert", "ital", "bee", "pas", " ri ", "garlic", "pav", "zzz"}) {
        auto reply = c.Get("/suggest?format=site&q=" + orvenko::encode_uri_component(prefix));
        ASSERT_TRUE(reply) << prefix;
        ASSERT_EQ(reply->status, 200) << prefix;
        auto site = json::parse(reply->body).at("site");
        ASSERT_TRUE(site.is_array()) << prefix;
        for (const auto& row : site) {
            ++rows;
            auto target = row.at("target").get<std::string>();
            const std::string route = "/recipe?id=";
            ASSERT_TRUE(target.starts_with(route) && target.size() > route.size()) << prefix << ": " << target;
            auto recipe = c.Get("/api/recipe/" + target.substr(route.size()));
            ASSERT_TRUE(recipe) << prefix << ": " << target;
            ASSERT_EQ(recipe->status, 200) << prefix << ": " << target;
            EXPECT_EQ(json::parse(recipe->body).at("name"), row.at("name")) << prefix << ": " << target;
        }
    }
    EXPECT_GT(rows, 20u);
}

TEST_F(ServiceTest, JsonIsGzippedWhenAcceptedAndTheLastRequestIsObservable) {
    auto c = client();
    c.set_decompress(false);
    auto zipped = c.Get("/api/categories", {{"User-Agent", "OrvenkoApp/0.2.1"}, {"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(zipped);
    EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_TRUE(zipped->body.starts_with("\x1f\x8b"));

    auto last = json::parse(c.Get("/__last")->body);
    EXPECT_EQ(last["userAgent"], "OrvenkoApp/0.2.1");
    EXPECT_EQ(last["acceptEncoding"], "gzip, br");
    EXPECT_EQ(last["path"], "/api/categories");

    auto plain = c.Get("/api/categories", {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(json::parse(plain->body)["categories"].size(), 14u);
}

TEST_F(ServiceTest, FaultSwitchesChangeTheAnswerPerRequestAndPerRun) {
    auto c = client();
    struct Case {
        const char* fault;
        int status;
        const char* body;        // expected exactly; nullptr when only its length is checked
        std::size_t characters;  // of a bodylen text, which must hold multi-byte ones; 0 = unchecked
    };
    for (const auto& [fault, status, body, characters] : {
             Case{"status=502,body=down, try later", 502, "down, try later", 0},
             Case{"status=500,bodylen=300,utf8", 500, nullptr, 300},
             Case{"notjson", 200, nullptr, 0},
         }) {
        auto answer = c.Get(std::string("/api/daily?__fault=") + orvenko::encode_uri_component(fault));
        ASSERT_TRUE(answer) << fault;
        EXPECT_EQ(answer->status, status) << fault;
        EXPECT_FALSE(json::accept(answer->body)) << fault;
        if (body) {
            EXPECT_EQ(answer->body, body) << fault;
        }
        if (characters) {
            auto code_points = std::ranges::count_if(answer->body, [](char ch) { return (ch & 0xC0) != 0x80; });
            EXPECT_EQ(static_cast<std::size_t>(code_points), characters) << fault;
            EXPECT_GT(answer->body.size(), characters) << fault << ": no multi-byte characters";
        }
    }

    auto header_fault = c.Get("/api/categories", {{"X-Fault", "status=418"}});
    EXPECT_EQ(header_fault->status, 418);
    EXPECT_EQ(c.Get("/api/categories?__fault=nonsense")->status, 400);

    ASSERT_EQ(c.Post("/__fault", "gone", "text/plain")->status, 200);
    auto sync = c.Post("/api/link/sync", json{{"t", "abc"}, {"items", json::array()}, {"version", "1"}}.dump(),
                       "application/json");
    EXPECT_EQ(sync->status, 410);
    ASSERT_EQ(c.Post("/__fault", "", "text/plain")->status, 200);
    EXPECT_EQ(c.Post("/api/link/sync", json{{"t", "abc"}, {"items", json::array()}}.dump(), "application/json")->status,
              200);
}

TEST_F(ServiceTest, LinkTokenLifecycle) {
    auto c = client();
    const std::string token = "00112233445566778899aabbccddeeff";
    auto sync = [&] {
        return c.Post("/api/link/sync",
                      json{{"t", token},
                           {"items",
                            {{{"title", "Tiramisu"},
                              {"path", "/recipe?id=52803"},
                              {"sub", ""},
                              {"image", nullptr},
                              {"kind", "favorite"}}}},
                           {"version", "0.2.1"}}
                          .dump(),
                      "application/json");
    };
    auto browser = [&] { return json::parse(c.Get("/api/link/status?t=" + token)->body)["browser"]; };

    auto first = sync();
    ASSERT_EQ(first->status, 200);
    EXPECT_EQ(json::parse(first->body), json::parse(R"({"browser":false,"items":1,"recent":[]})"));
    EXPECT_EQ(browser(), false);

    auto page = c.Get("/link?t=" + token + "&src=settings");
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("linked"), std::string::npos);
    EXPECT_EQ(browser(), true);
    EXPECT_EQ(json::parse(sync()->body)["browser"], true);

    EXPECT_EQ(json::parse(c.Post("/api/link/unlink", json{{"t", token}}.dump(), "application/json")->body),
              json::object());
    EXPECT_EQ(sync()->status, 410);
    EXPECT_EQ(browser(), false);
}

}  // namespace
