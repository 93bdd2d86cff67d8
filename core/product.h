#pragma once
// The product's identity, made once at start and copied into the Core.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvenko {

struct ProductInfo {
    std::string base;
    std::string version;
    std::string_view id;
    std::string_view brand;
    std::string_view color;
    std::string_view emoji;
    std::string_view tagline;
    std::string_view scheme;
    bool packaged = false;

    // `base` is the product's web origin in force (see config::web_origin); `version` starts as
    // "0.1.0" until set-up replaces it with the package version.
    static ProductInfo make(std::string_view id, std::string_view brand, std::string_view color, std::string_view emoji,
                            std::string_view tagline, std::string_view scheme);
};

// The reply of product_info: nine keys in a fixed order.
nlohmann::ordered_json to_json(const ProductInfo& product);

}  // namespace orvenko
