#pragma once
// The commands the shell itself answers for the pages ("shell:open_url", "shell:window"), each
// checked against the grants. UI thread.

#include <string>
#include <string_view>

#include "config/app_context.h"
#include "shell/shell.h"
#include "shell/url_opener.h"

namespace shell {

class ShellCommands {
public:
    ShellCommands(const config::Grants& grants, const UrlOpener& opener) : m_grants(grants), m_opener(opener) {}

    // `name` without its "shell:" prefix; `label` is the calling window's.
    void run(App& app, const std::string& label, std::string_view name, const Json& args, Responder responder) const;

private:
    bool granted(std::string_view command) const;
    void open_url(const Json& args, Responder responder) const;
    void window_op(App& app, const std::string& label, const Json& args, Responder responder) const;

    const config::Grants& m_grants;
    const UrlOpener& m_opener;
};

}  // namespace shell
