import "./styles.css";
import { installPageLogger } from "./log.js";

// What every page does before it mounts its root component: report its errors to the native log
// and hand back the element the component goes into.
export function startPage(pageName) {
  installPageLogger(pageName);
  return document.getElementById("app");
}
