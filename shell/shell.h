#pragma once
// The desktop web-view shell as the core and the application see it. Nothing here names a GTK, GLib
// or WebKit type; shell/gtk/ is the one backend. Every method says from which thread it may be called.

#include "base/error.h"
#include "base/json_text.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/ui_thread.h"
#include "shell/window.h"

namespace shell {

using orvenko::Error;
using orvenko::Json;
using orvenko::Result;

}  // namespace shell
