#include "router.h"

#include <algorithm>
#include <cctype>

#include "base/percent.h"
#include "text.h"

namespace pavlune::service {

namespace {

// Host headers go into every link we hand out, so only plain host[:port]
// shapes are trusted.
bool is_plain_authority(std::string_view host) {
    return !host.empty() && std::ranges::all_of(host, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::string origin_of(const httplib::Request& request, std::string_view scheme, std::string_view fallback_authority) {
    auto host = request.get_header_value("Host");
    return std::string(scheme) + "://" + (is_plain_authority(host) ? host : std::string(fallback_authority));
}

// The library splits a query value at every '=', which would break
// "__fault=status=500", so this one is read from the raw target.
std::string raw_query_value(std::string_view target, std::string_view name) {
    auto question = target.find('?');
    if (question == std::string_view::npos) return {};
    for (auto pair : text::split(target.substr(question + 1), '&')) {
        if (pair.starts_with(name) && (pair.size() == name.size() || pair[name.size()] == '=')) {
            return orvenko::form_decode(pair.substr(std::min(pair.size(), name.size() + 1)));
        }
    }
    return {};
}

}  // namespace

void Router::get(const std::string& pattern, RouteHandler handler) {
    m_server.Get(pattern, with_faults(std::move(handler)));
}

void Router::post(const std::string& pattern, RouteHandler handler) {
    m_server.Post(pattern, with_faults(std::move(handler)));
}

void Router::control_get(const std::string& pattern, RouteHandler handler) {
    m_server.Get(pattern, without_faults(std::move(handler)));
}

void Router::control_post(const std::string& pattern, RouteHandler handler) {
    m_server.Post(pattern, without_faults(std::move(handler)));
}

httplib::Server::Handler Router::with_faults(RouteHandler handler) const {
    return [&run_fault = m_run_fault, &stop = m_stop, scheme = m_scheme, fallback = m_fallback_authority,
            handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        Exchange ex{req, res, Fault{}, origin_of(req, scheme, fallback), stop};
        run_fault.get().apply_to(ex.fault);
        for (const auto& given : {req.get_header_value("X-Fault"), raw_query_value(req.target, "__fault")}) {
            auto spec = FaultSpec::parse(given);
            if (!spec) {
                ex.fault = Fault{};
                send_error(ex, 400, spec.error().message);
                return;
            }
            spec->apply_to(ex.fault);
        }
        if (ex.fault.delay.count() > 0 && !stop.sleep_for(ex.fault.delay)) return;
        if (ex.fault.answers_with_error()) {
            send_fault_error(ex);
            return;
        }
        if (ex.fault.answers_hostile()) {
            send_hostile(ex);
            return;
        }
        handler(ex);
    };
}

httplib::Server::Handler Router::without_faults(RouteHandler handler) const {
    return [&stop = m_stop, scheme = m_scheme, fallback = m_fallback_authority, handler = std::move(handler)](
               const httplib::Request& req, httplib::Response& res) {
        Exchange ex{req, res, Fault{}, origin_of(req, scheme, fallback), stop};
        handler(ex);
    };
}

}  // namespace pavlune::service
