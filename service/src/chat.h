#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "pavlune/service/error.h"

namespace pavlune::service {

struct ChatTurn {
    std::string role;
    std::string content;
};

// The body of /api/chat and /api/chat-suggest.
struct ChatRequest {
    std::vector<ChatTurn> messages;
    std::string title;
    std::vector<std::string> facts;

    std::string last_question() const;
};

Result<ChatRequest> parse_chat_request(std::string_view body);

// A few sentences built from the question and the page's context. Always holds
// multi-byte characters so clients meet real UTF-8 on every answer.
std::string compose_answer(const ChatRequest& request);

// Word groups the way a model streams tokens: each but the first starts with
// its space; 10 to 20 of them for a usual answer.
std::vector<std::string> split_into_deltas(std::string_view answer);

// Exactly `count` pieces made from the answer's words, over and over, with a
// paragraph break every few dozen pieces: a long answer for clients to keep up with.
std::vector<std::string> long_answer_deltas(std::string_view answer, std::size_t count);

// {"searches":[...],"replies":[...]}
Json chat_suggestions(const ChatRequest& request);

}  // namespace pavlune::service
