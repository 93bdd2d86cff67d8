#pragma once
// The shared application core: one per process, created by the set-up step, registered as state
// and alive until the process ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/guarded.h"
#include "core/db.h"
#include "core/http.h"
#include "core/jobs.h"
#include "core/product.h"

namespace orvenko {

struct Core {
    ProductInfo product;
    std::shared_ptr<Http> http;
    std::filesystem::path data_dir;
    std::shared_ptr<Db> db;
    Guarded<std::vector<JobSpec>> jobs;
    Guarded<std::optional<std::string>> pending_route;
};

}  // namespace orvenko
