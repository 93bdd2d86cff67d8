#include "chat.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "text.h"

namespace pavlune::service {

namespace {

struct Topic {
    std::array<std::string_view, 4> keywords;
    std::string_view advice;
    std::string_view follow_up;
};

constexpr std::array topics{
    Topic{{"substitut", "instead", "replace", "swap"},
          "Most ingredients have a stand-in: Greek yoghurt works for cream, firm tofu for chicken, "
          "and a squeeze of lemon for white wine. Adjust the cooking time a little.",
          "What else can I swap?"},
    Topic{{"how long", "minute", "time", "hour"},
          "Timings depend on your hob and pan, so start checking a few minutes early and trust the "
          "look and smell more than the clock.",
          "How do I know when it is done?"},
    Topic{{"vegan", "vegetarian", "meat", "plant"},
          "To make it meat-free, swap the meat for chickpeas, mushrooms or firm tofu and use a "
          "vegetable stock.",
          "Which protein works best?"},
    Topic{{"spicy", "chilli", "hot", "heat"},
          "For more heat add chilli flakes early; for less, leave out the seeds and stir in a spoon "
          "of yoghurt at the end.",
          "How do I tone it down for children?"},
    Topic{{"store", "keep", "freeze", "leftover"},
          "Leftovers keep for up to 3 days in the fridge in a covered box, and most stews freeze well "
          "for a month.",
          "How do I reheat it?"},
    Topic{{"serve", "side", "wine", "drink"},
          "Serve it with something fresh and crisp, like a green salad or warm bread, to balance the "
          "richness.",
          "What drink goes with it?"},
};

constexpr std::string_view general_advice =
    "Read the whole recipe first, get everything chopped and measured, and taste as you go: "
    "seasoning at the end makes the biggest difference.";

const Topic* topic_of(std::string_view question) {
    for (const auto& topic : topics) {
        if (std::ranges::any_of(topic.keywords, [&](std::string_view k) { return text::contains_ci(question, k); })) {
            return &topic;
        }
    }
    return nullptr;
}

std::vector<std::string> facts_from(const nlohmann::json& facts) {
    std::vector<std::string> out;
    auto add = [&](const nlohmann::json& value, std::string_view label) {
        std::string line(label);
        if (!line.empty()) line += ": ";
        line += value.is_string() ? value.get<std::string>() : value.dump();
        out.push_back(std::move(line));
    };
    if (facts.is_string()) {
        add(facts, "");
    } else if (facts.is_array()) {
        for (const auto& fact : facts) add(fact, "");
    } else if (facts.is_object()) {
        for (const auto& [key, value] : facts.items()) add(value, key);
    }
    return out;
}

std::string subject_of(const ChatRequest& request) {
    if (!request.title.empty()) return request.title;
    auto question = request.last_question();
    return question.empty() ? std::string("this dish") : std::string(orvenko::utf8::first_code_points(question, 40));
}

}  // namespace

std::string ChatRequest::last_question() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->role == "user") return std::string(text::trim(it->content));
    }
    return {};
}

Result<ChatRequest> parse_chat_request(std::string_view body) {
    auto document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::unexpected(Error{"the body is not a JSON object"});
    }
    ChatRequest request;
    auto messages = document.find("messages");
    if (messages == document.end() || !messages->is_array()) {
        return std::unexpected(Error{"messages must be an array"});
    }
    for (const auto& message : *messages) {
        if (!message.is_object() || !message.value("role", nlohmann::json()).is_string() ||
            !message.value("content", nlohmann::json()).is_string()) {
            return std::unexpected(Error{"each message needs a role and a content"});
        }
        request.messages.push_back({message["role"].get<std::string>(), message["content"].get<std::string>()});
    }
    if (auto context = document.find("context"); context != document.end() && context->is_object()) {
        if (auto title = context->find("title"); title != context->end() && title->is_string()) {
            request.title = title->get<std::string>();
        }
        if (auto facts = context->find("facts"); facts != context->end()) request.facts = facts_from(*facts);
    }
    return request;
}

std::string compose_answer(const ChatRequest& request) {
    auto question = request.last_question();
    std::string answer = request.title.empty() ? "Happy to help." : "Happy to help with " + request.title + ".";
    if (!question.empty())
        answer += " You asked \u201c" + std::string(orvenko::utf8::first_code_points(question, 80)) + "\u201d.";
    const Topic* topic = topic_of(question);
    answer += " ";
    answer += topic ? topic->advice : general_advice;
    if (!request.facts.empty()) {
        answer += " Worth knowing: " + request.facts.front();
        if (request.facts.size() > 1) answer += "; " + request.facts[1];
        answer += ".";
    }
    answer += " Bon app\u00e9tit!";
    return answer;
}

std::vector<std::string> split_into_deltas(std::string_view answer) {
    std::vector<std::string_view> words;
    for (auto word : text::split(answer, ' ')) {
        if (!word.empty()) words.push_back(word);
    }
    constexpr std::size_t usual_delta_count = 12;
    std::size_t per_delta = std::max<std::size_t>(1, words.size() / usual_delta_count);
    std::vector<std::string> deltas;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i % per_delta == 0)
            deltas.emplace_back(i == 0 ? "" : " ");
        else
            deltas.back() += ' ';
        deltas.back() += words[i];
    }
    return deltas;
}

std::vector<std::string> long_answer_deltas(std::string_view answer, std::size_t count) {
    std::vector<std::string_view> words;
    for (auto word : text::split(answer, ' ')) {
        if (!word.empty()) words.push_back(word);
    }
    if (words.empty()) words.push_back("more");
    constexpr std::size_t pieces_per_paragraph = 40;
    std::vector<std::string> deltas;
    deltas.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view gap = i == 0 ? "" : i % pieces_per_paragraph == 0 ? "\n\n" : " ";
        deltas.push_back(std::string(gap).append(words[i % words.size()]));
    }
    return deltas;
}

Json chat_suggestions(const ChatRequest& request) {
    auto subject = subject_of(request);
    const Topic* topic = topic_of(request.last_question());
    Json replies = Json::array();
    if (topic) replies.push_back(topic->follow_up);
    for (std::string_view reply : {"Can I make it ahead?", "What can I serve with it?", "Is it freezer friendly?"}) {
        if (replies.size() < 3 && std::ranges::find(replies, Json(reply)) == replies.end()) replies.push_back(reply);
    }
    return {
        {"searches", {subject + " recipe", "easy " + text::lower(subject), "what to serve with " + subject}},
        {"replies", std::move(replies)},
    };
}

}  // namespace pavlune::service
