#include "pavlune/service/service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "catalog.h"
#include "link_registry.h"
#include "reply.h"
#include "request_log.h"
#include "router.h"
#include "routes.h"
#include "run_fault.h"
#include "stop_signal.h"

namespace pavlune::service {

namespace {

// Benchmarks fire dozens of delayed requests at once; each one holds a worker
// for its whole delay, so the pool must be wider than the library's default.
constexpr std::size_t worker_threads = 128;
constexpr time_t keep_alive_seconds = 2;  // idle connections hold a worker, and delay stop()
constexpr std::size_t max_request_body = 4 * 1024 * 1024;

bool is_connection_detail(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::optional<std::string> header_if_present(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
}

RequestRecord record_of(const httplib::Request& req) {
    RequestRecord record{
        .method = req.method,
        .path = req.path,
        .query = req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?') + 1),
        .user_agent = header_if_present(req, "User-Agent"),
        .accept_encoding = header_if_present(req, "Accept-Encoding"),
        .headers = {},
        .body = req.body,
    };
    for (const auto& [name, value] : req.headers) {
        if (!is_connection_detail(name)) record.headers.emplace_back(name, value);
    }
    return record;
}

std::unique_ptr<httplib::Server> make_server(const std::optional<TlsFiles>& tls) {
    if (!tls) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->private_key.c_str());
}

}  // namespace

std::filesystem::path bundled_data_dir() { return PAVLUNE_SERVICE_DATA_DIR; }

struct Service::Impl {
    Impl(Catalog m_catalog, FaultSpec fault, bool tls)
        : catalog(std::move(m_catalog)), run_fault(std::move(fault)), scheme(tls ? "https" : "http") {}

    Catalog catalog;
    LinkRegistry links;
    RequestLog log;
    RunFault run_fault;
    StopSignal stop_signal;
    std::string scheme;
    std::string host;
    int port = 0;
    int listening_socket = -1;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::atomic<bool> stopped{false};

    std::string authority() const {
        return (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port);
    }
    void tune_transport();
    Result<void> bind(const std::string& bind_host, int wanted_port);
    void add_routes();
};

void Service::Impl::tune_transport() {
    auto& s = *server;
    s.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
    s.set_keep_alive_timeout(keep_alive_seconds);
    s.set_payload_max_length(max_request_body);
    // Without it a chat block can sit in the kernel waiting for the previous
    // one's acknowledgement, and blocks would reach clients in bunches.
    s.set_tcp_nodelay(true);
    s.set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        listening_socket = socket;
    });
}

void Service::Impl::add_routes() {
    auto& s = *server;
    s.set_default_headers({{"Access-Control-Allow-Origin", "*"}});

    s.Options(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST");
        res.set_header("Access-Control-Allow-Headers", "content-type");
    });

    s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        if (!req.path.starts_with("/__")) log.record(record_of(req));
    });

    // Unknown paths and the library's own refusals still answer in JSON.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
        std::string message = res.status == 404 ? "not found" : "request failed";
        res.set_content(Json{{"error", message}}.dump(), std::string(json_content_type));
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
        std::string message = "internal error";
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {}
        res.status = 500;
        res.set_content(Json{{"error", message}}.dump(), std::string(json_content_type));
    });

    Router router(s, run_fault, stop_signal, scheme, authority());
    add_recipe_routes(router, catalog);
    add_search_routes(router, catalog);
    add_assistant_routes(router);
    add_link_routes(router, links, catalog);
    add_page_routes(router, catalog);
    add_control_routes(router, log, run_fault);
}

Result<void> Service::Impl::bind(const std::string& bind_host, int wanted_port) {
    auto where = bind_host + ":" + std::to_string(wanted_port);
    if (wanted_port == 0) {
        port = server->bind_to_any_port(bind_host);
        if (port <= 0) return std::unexpected(Error{"cannot listen on " + where});
    } else {
        if (!server->bind_to_port(bind_host, wanted_port)) return std::unexpected(Error{"cannot listen on " + where});
        port = wanted_port;
    }
    // The library listens with a backlog of 5; a burst of parallel clients would
    // overflow it and wait a whole second for SYN retries.
    if (listening_socket >= 0) ::listen(listening_socket, SOMAXCONN);
    return {};
}

Result<std::unique_ptr<Service>> Service::start(ServiceConfig config) {
    auto catalog = Catalog::load(config.data_dir / "recipes.json");
    if (!catalog) return std::unexpected(catalog.error());
    auto fault = FaultSpec::parse(config.fault);
    if (!fault) return std::unexpected(fault.error());

    auto impl = std::make_unique<Impl>(std::move(*catalog), std::move(*fault), config.tls.has_value());
    impl->host = config.host;
    impl->server = make_server(config.tls);
    if (!impl->server->is_valid()) return std::unexpected(Error{"cannot load the TLS certificate or key"});
    impl->tune_transport();
    if (auto bound = impl->bind(config.host, config.port); !bound) return std::unexpected(bound.error());
    // Routes need the bound port for requests that arrive without a Host header.
    impl->add_routes();

    auto listening = std::make_shared<std::atomic<bool>>(true);
    impl->listener = std::thread([server = impl->server.get(), listening] {
        server->listen_after_bind();
        *listening = false;
    });
    // stop() only works on a running server, so do not hand it out before.
    while (!impl->server->is_running() && *listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!impl->server->is_running()) {
        impl->listener.join();
        return std::unexpected(Error{"the server stopped as soon as it started"});
    }
    return std::unique_ptr<Service>(new Service(std::move(impl)));
}

Service::Service(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Service::~Service() { stop(); }

int Service::port() const noexcept { return m_impl->port; }

std::string Service::origin() const { return m_impl->scheme + "://" + m_impl->authority(); }

void Service::stop() {
    if (m_impl->stopped.exchange(true)) return;
    m_impl->stop_signal.raise();
    m_impl->server->stop();
    if (m_impl->listener.joinable()) m_impl->listener.join();
}

}  // namespace pavlune::service
