#pragma once
// The names of the events the native side sends to the pages. The pages' own list is
// frontend/src/lib/events.js; a test keeps the two the same.

#include <string_view>

namespace orvenko::events {

inline constexpr std::string_view kCoreReady = "core-ready";
inline constexpr std::string_view kNavigate = "navigate";
inline constexpr std::string_view kNetState = "net-state";
inline constexpr std::string_view kFavoritesChanged = "favorites-changed";
inline constexpr std::string_view kShoppingChanged = "shopping-changed";
inline constexpr std::string_view kCookRecipe = "cook-recipe";
inline constexpr std::string_view kTimerDone = "timer-done";
inline constexpr std::string_view kQuickaddFocus = "quickadd-focus";

}  // namespace orvenko::events
