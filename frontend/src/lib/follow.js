import { subscribeWhileShown } from "./api.js";
import { reportRejection } from "./log.js";
import { newestOnly } from "./newest.js";

// For a component that shows a list the native side keeps: reads it now and again on every
// `event`, hands each list to `show`, and returns the function that stops. Reloads overlap when
// changes come quickly; only the newest answer is shown. A failed read keeps what is shown and
// reaches the log.
export function followList(read, event, show) {
  const loads = newestOnly();
  const load = () => {
    const current = loads.begin();
    read().then((list) => {
      if (current() && Array.isArray(list)) show(list);
    }, reportRejection);
  };
  load();
  const stop = subscribeWhileShown(event, load);
  return () => {
    loads.drop();
    stop();
  };
}
