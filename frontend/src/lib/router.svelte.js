// Hash routes of the main window: "#/find?q=soup" is the path "/find" with the parameter q.

export function parseRoute(hash) {
  let text = (hash ?? "").replace(/^#/, "");
  if (text === "") text = "/";
  const [rawPath, rawQuery = ""] = text.split("?");
  const path = "/" + rawPath.replace(/^\/+/, "").replace(/\/+$/, "");
  // The first of repeated parameters wins; a null prototype keeps names like "__proto__" plain keys.
  const params = Object.create(null);
  for (const [key, value] of new URLSearchParams(rawQuery)) if (!(key in params)) params[key] = value;
  return { path, params };
}

export const currentRoute = $state(parseRoute(""));

const sameParams = (a, b) => JSON.stringify(Object.entries(a)) === JSON.stringify(Object.entries(b));

// Changes only what differs, so that readers of an unchanged field do not render again.
function follow(hash) {
  const route = parseRoute(hash);
  if (currentRoute.path !== route.path) currentRoute.path = route.path;
  if (!sameParams(currentRoute.params, route.params)) currentRoute.params = route.params;
}

export function setRoute(route) {
  const hash = route.startsWith("#") ? route : "#" + route;
  if (hash !== location.hash) location.hash = hash;
}

// Fills the route from the page's address and keeps it current. Returns a function that stops.
export function followHash() {
  const onChange = () => follow(location.hash);
  onChange();
  window.addEventListener("hashchange", onChange);
  return () => window.removeEventListener("hashchange", onChange);
}
