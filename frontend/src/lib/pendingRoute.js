import { frontendReady, subscribe } from "./api.js";
import { NAVIGATE } from "./events.js";
import { retryWhileRejected, STARTUP_RETRY } from "./retry.js";
import { setRoute } from "./router.svelte.js";

// The main page's side of deep links: a link followed while the page runs arrives as "navigate";
// one followed before it ran waits on the native side until the page asks for it. Only the main
// page calls this, so a route never opens in the cook or quick-add window.
export async function startRouteHandshake() {
  try {
    await subscribe(NAVIGATE, (route) => {
      if (typeof route === "string") setRoute(route);
      // Clears the same route from the native side so that no later start-up takes it again.
      frontendReady().catch(() => {});
    });
  } catch {
    // Without events the pending route below is still worth taking.
  }
  try {
    const route = await retryWhileRejected(frontendReady, STARTUP_RETRY);
    if (typeof route === "string" && route !== "") setRoute(route);
  } catch {
    // The native side never answered: there is no route to take.
  }
}
