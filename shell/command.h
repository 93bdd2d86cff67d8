#pragma once
// One page call on its way to a command, and the one way it is answered.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_text.h"

namespace shell {

class App;
using orvenko::Json;

// Settles one page call exactly once, from any thread. A responder dropped unsettled rejects the
// call, so no page promise is ever left hanging.
class Responder {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void settle(bool ok, std::string json) = 0;
    };

    explicit Responder(std::shared_ptr<Sink> sink);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept = default;
    ~Responder();

    void resolve(const Json& value);
    // Resolves with JSON text the caller has written itself, for replies too large to build as a tree.
    void resolve_json_text(std::string json);
    void reject(std::string_view text);
    bool settled() const { return !m_sink; }

private:
    std::shared_ptr<Sink> m_sink;
};

struct CommandCall {
    std::string name;
    Json payload;
    std::shared_ptr<App> app;
    std::string window_label;
    Responder responder;
};

// Returns false when the name is not one of the application's commands; the shell then rejects the
// call with "Command {} not found".
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace shell
