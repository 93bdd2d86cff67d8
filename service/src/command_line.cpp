#include "command_line.h"

#include <charconv>
#include <string>

namespace pavlune::service {

namespace {

constexpr int default_port = 8787;

Result<int> port_number(std::string_view text) {
    int port = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
        return std::unexpected(Error{"--port wants a number from 0 to 65535"});
    }
    return port;
}

}  // namespace

Result<ServiceConfig> parse_command_line(std::span<const std::string_view> args) {
    ServiceConfig config;
    config.port = default_port;
    std::optional<std::string> cert;
    std::optional<std::string> key;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto option = args[i];
        if (i + 1 >= args.size()) return std::unexpected(Error{"missing value after " + std::string(option)});
        std::string value(args[++i]);
        if (option == "--host") {
            config.host = value;
        } else if (option == "--port") {
            auto port = port_number(value);
            if (!port) return std::unexpected(port.error());
            config.port = *port;
        } else if (option == "--data") {
            config.data_dir = value;
        } else if (option == "--cert") {
            cert = value;
        } else if (option == "--key") {
            key = value;
        } else if (option == "--fault") {
            config.fault = value;
        } else {
            return std::unexpected(Error{"unknown option " + std::string(option)});
        }
    }
    if (cert.has_value() != key.has_value()) return std::unexpected(Error{"--cert and --key go together"});
    if (cert) config.tls = TlsFiles{*cert, *key};
    return config;
}

}  // namespace pavlune::service
