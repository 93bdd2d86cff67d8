import "./styles.css";
import { forwardLog, installErrorForwarding } from "./log.js";
import { followHash } from "./router.svelte.js";

// What every page does before it mounts its root component: report its errors to the native log,
// say that it started, follow its address hash, and hand back the element the component goes into.
export function startPage() {
  installErrorForwarding();
  forwardLog("info", "frontend booted " + location.pathname);
  followHash();
  return document.getElementById("app");
}
