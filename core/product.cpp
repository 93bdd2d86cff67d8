#include "core/product.h"

#include "config/app_context.h"
#include "platform/package_identity.h"

namespace orvenko {

ProductInfo ProductInfo::make(std::string_view id, std::string_view brand, std::string_view color,
                              std::string_view emoji, std::string_view tagline, std::string_view scheme) {
    return ProductInfo{
        .base = config::web_origin(id),
        .version = "0.1.0",
        .id = id,
        .brand = brand,
        .color = color,
        .emoji = emoji,
        .tagline = tagline,
        .scheme = scheme,
        .packaged = platform::running_packaged(),
    };
}

nlohmann::ordered_json to_json(const ProductInfo& product) {
    return {
        {"id", product.id},         {"brand", product.brand},       {"base", product.base},
        {"color", product.color},   {"emoji", product.emoji},       {"tagline", product.tagline},
        {"scheme", product.scheme}, {"packaged", product.packaged}, {"version", product.version},
    };
}

}  // namespace orvenko
