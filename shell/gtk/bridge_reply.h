#pragma once
// The bridge's reply path in WebKit: one page message is settled through its script-message reply,
// on the UI thread, whichever thread settles it. UI thread.

#include <memory>

#include <webkit2/webkit2.h>

#include "shell/command.h"
#include "shell/ui_thread.h"

namespace shell::gtk {

// Holds the reply and the message's script context until the call is settled.
std::shared_ptr<Responder::Sink> make_bridge_reply(std::shared_ptr<UiThread> ui, JSCValue* message,
                                                   WebKitScriptMessageReply* reply);

}  // namespace shell::gtk
