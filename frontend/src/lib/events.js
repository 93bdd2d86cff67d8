// The names of the events the native side sends to the pages. The native list is core/events.h; a
// test keeps the two the same.
export const CORE_READY = "core-ready";
export const NAVIGATE = "navigate";
export const NET_STATE = "net-state";
export const FAVORITES_CHANGED = "favorites-changed";
export const SHOPPING_CHANGED = "shopping-changed";
export const COOK_RECIPE = "cook-recipe";
export const TIMER_DONE = "timer-done";
export const QUICKADD_FOCUS = "quickadd-focus";
