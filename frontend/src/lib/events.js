// The names of the events the native side sends to the pages. Pages refer to these constants only,
// so a renamed event is one change here and one in the native list that mirrors it.
export const CORE_READY = "core-ready";
export const NAVIGATE = "navigate";
export const NET_STATE = "net-state";
export const FAVORITES_CHANGED = "favorites-changed";
export const SHOPPING_CHANGED = "shopping-changed";
export const COOK_RECIPE = "cook-recipe";
export const TIMER_DONE = "timer-done";
export const QUICKADD_FOCUS = "quickadd-focus";
