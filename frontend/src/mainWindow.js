// The main window's tabs and routes: which page a route shows and which tab is lit.

export const tabs = Object.freeze([
  { path: "/", label: "Find recipes" },
  { path: "/daily", label: "Today's pick" },
  { path: "/favorites", label: "Favorites" },
  { path: "/list", label: "Shopping list" },
  { path: "/web", label: "Search" },
  { path: "/extension", label: "Extension" },
  { path: "/settings", label: "Settings" },
]);

// Recipes are found and opened from the first tab, so it stays lit on their pages too.
const FIND_TAB_PATHS = ["/", "/find", "/recipe"];

export function isTabActive(tabPath, path) {
  return tabPath === "/" ? FIND_TAB_PATHS.includes(path) : path.startsWith(tabPath);
}

// Each row names its page and builds the page's props from the route's parameters (a missing one
// reads as ""). "/recipe" and "/daily" show the same page but are rows of their own, so moving
// between them mounts the page afresh.
const routes = [
  { path: "/find", page: "find", props: (param) => ({ q: param("q"), ingredient: param("ingredient"), category: param("category") }) },
  { path: "/recipe", page: "recipe", props: (param) => ({ id: param("id") }) },
  { path: "/daily", page: "daily", props: () => ({ id: "", daily: true }) },
  { path: "/list", page: "list", props: () => ({}) },
  { path: "/favorites", page: "favorites", props: () => ({}) },
  { path: "/web", page: "web", props: (param) => ({ q: param("q") }) },
  { path: "/settings", page: "settings", props: () => ({}) },
  { path: "/extension", page: "extension", props: () => ({}) },
  { path: "/webapp", page: "webapp", props: () => ({}) },
];
const home = { page: "home", props: () => ({}) };

export function routeRow({ path, params }) {
  const row = routes.find((route) => route.path === path) ?? home;
  return { page: row.page, props: row.props((name) => params[name] ?? "") };
}

export const openItemCount = (items) => items.filter((item) => item?.checked === false).length;

export const listButtonText = (count) => (count === 0 ? "+ List" : `+ List · ${count}`);
