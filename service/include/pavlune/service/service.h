#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pavlune/service/error.h"

namespace pavlune::service {

// The sample data that ships next to the sources; its absolute path is baked
// in at build time so the binary and in-process tests find it from any cwd.
std::filesystem::path bundled_data_dir();

struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path private_key;
};

struct ServiceConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 lets the kernel pick a free port
    std::filesystem::path data_dir = bundled_data_dir();
    std::optional<TlsFiles> tls;
    std::string fault;  // fault switches for the whole run, see README.md
};

// The stand-in web service, running on its own threads until stopped.
class Service {
public:
    static Result<std::unique_ptr<Service>> start(ServiceConfig config);

    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service();

    int port() const noexcept;
    // "http://HOST:PORT" (or https when serving TLS), as a client would use it.
    std::string origin() const;
    // Closes the listening socket, cuts running streams short and joins every
    // worker. Safe to call more than once.
    void stop();

    struct Impl;

private:
    explicit Service(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pavlune::service
