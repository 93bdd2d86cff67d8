#include "shell/host_builder.h"

#include "shell/host.h"

namespace shell {

namespace {

class HostRun final : public Application {
public:
    explicit HostRun(std::shared_ptr<Host> host) : m_host(std::move(host)) {}
    [[noreturn]] void run() override { m_host->run(); }

private:
    std::shared_ptr<Host> m_host;
};

class HostBuilder final : public Builder {
public:
    HostBuilder(std::vector<std::string> args, std::unique_ptr<Backend> backend)
        : m_args(std::move(args)), m_backend(std::move(backend)) {}

    Builder& single_instance(SecondLaunchCallback on_second_launch) override {
        m_config.facilities.single_instance = true;
        m_config.facilities.on_second_launch = std::move(on_second_launch);
        return *this;
    }
    Builder& deep_links() override {
        m_config.facilities.deep_links = true;
        return *this;
    }
    Builder& url_opener(PageHook hook) override {
        m_config.facilities.url_opener = true;
        m_config.facilities.page_hook = hook;
        return *this;
    }
    Builder& global_shortcuts() override {
        m_config.facilities.global_shortcuts = true;
        return *this;
    }
    Builder& window_state(unsigned kinds, std::string file_name) override {
        m_config.facilities.window_state_kinds = kinds;
        m_config.facilities.window_state_file = std::move(file_name);
        return *this;
    }
    Builder& command_handler(CommandHandler handler) override {
        m_config.command_handler = std::move(handler);
        return *this;
    }
    StateRegistry& state() override { return *m_config.state; }
    Builder& setup(SetupStep step) override {
        m_config.setup_step = std::move(step);
        return *this;
    }
    Builder& on_window_event(WindowEventRule rule) override {
        m_config.window_rules.push_back(std::move(rule));
        return *this;
    }
    // Once: the description and the backend move into the host. A host that failed to build stays
    // with the builder, so that nothing it set up is torn down under the caller's failure dialog.
    Result<std::unique_ptr<Application>> build(const config::AppContext& context) override {
        m_host = std::make_shared<Host>(std::move(m_args), std::move(m_config), context, std::move(m_backend));
        if (auto built = m_host->build(); !built) return std::unexpected(built.error());
        return std::make_unique<HostRun>(m_host);
    }

private:
    std::vector<std::string> m_args;
    HostConfig m_config;
    std::unique_ptr<Backend> m_backend;
    std::shared_ptr<Host> m_host;
};

}  // namespace

std::unique_ptr<Builder> make_host_builder(std::vector<std::string> args, std::unique_ptr<Backend> backend) {
    return std::make_unique<HostBuilder>(std::move(args), std::move(backend));
}

}  // namespace shell
