#include "shell/gtk/bridge_reply.h"

#include <string>

#include "shell/gtk/webkit_ptr.h"

namespace shell::gtk {

namespace {

class ScriptReply final : public Responder::Sink {
public:
    ScriptReply(std::shared_ptr<UiThread> ui, JSCContext* context, WebKitScriptMessageReply* reply)
        : m_ui(std::move(ui)), m_context(retain(context)), m_reply(webkit_script_message_reply_ref(reply)) {}

    void settle(bool ok, std::string json) override {
        auto deliver = [context = std::move(m_context), reply = std::move(m_reply),
                        text = (ok ? "1" : "0") + std::move(json)]() {
            auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
            webkit_script_message_reply_return_value(reply.get(), value.get());
        };
        // The owners move into the work, which std::function must be able to copy.
        m_ui->run([work = std::make_shared<decltype(deliver)>(std::move(deliver))] { (*work)(); });
    }

private:
    std::shared_ptr<UiThread> m_ui;
    GObjectPtr<JSCContext> m_context;
    ScriptReplyPtr m_reply;
};

}  // namespace

std::shared_ptr<Responder::Sink> make_bridge_reply(std::shared_ptr<UiThread> ui, JSCValue* message,
                                                   WebKitScriptMessageReply* reply) {
    return std::make_shared<ScriptReply>(std::move(ui), jsc_value_get_context(message), reply);
}

}  // namespace shell::gtk
