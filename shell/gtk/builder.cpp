#include "shell/builder.h"

#include "shell/gtk/application.h"

namespace shell {

namespace {

class GtkApplicationRun final : public Application {
public:
    explicit GtkApplicationRun(std::shared_ptr<gtk::GtkShellApp> app) : m_app(std::move(app)) {}
    [[noreturn]] void run() override { m_app->run(); }

private:
    std::shared_ptr<gtk::GtkShellApp> m_app;
};

class GtkBuilder final : public Builder {
public:
    GtkBuilder(int argc, char** argv) : m_app(std::make_shared<gtk::GtkShellApp>(argc, argv)) {}

    Builder& single_instance(SecondLaunchCallback on_second_launch) override {
        m_app->facilities.single_instance = true;
        m_app->facilities.on_second_launch = std::move(on_second_launch);
        return *this;
    }
    Builder& deep_links() override {
        m_app->facilities.deep_links = true;
        return *this;
    }
    Builder& url_opener(PageHook hook) override {
        m_app->facilities.url_opener = true;
        m_app->facilities.page_hook = hook;
        return *this;
    }
    Builder& global_shortcuts() override {
        m_app->facilities.global_shortcuts = true;
        return *this;
    }
    Builder& window_state(unsigned kinds, std::string file_name) override {
        m_app->facilities.window_state_kinds = kinds;
        m_app->facilities.window_state_file = std::move(file_name);
        return *this;
    }
    Builder& command_handler(CommandHandler handler) override {
        m_app->command_handler = std::move(handler);
        return *this;
    }
    StateRegistry& state() override { return m_app->state(); }
    Builder& setup(SetupStep step) override {
        m_app->setup_step = std::move(step);
        return *this;
    }
    Builder& on_window_event(WindowEventRule rule) override {
        m_app->window_rules.push_back(std::move(rule));
        return *this;
    }
    Result<std::unique_ptr<Application>> build(const config::AppContext& context) override {
        if (auto built = m_app->build(context); !built) return std::unexpected(built.error());
        return std::make_unique<GtkApplicationRun>(m_app);
    }

private:
    std::shared_ptr<gtk::GtkShellApp> m_app;
};

}  // namespace

std::unique_ptr<Builder> make_builder(int argc, char** argv) { return std::make_unique<GtkBuilder>(argc, argv); }

}  // namespace shell
