import { openUrl } from "./shell.js";

const BING_SEARCH = "https://www.bing.com/search";
const SEARCH_PARTNER = "ORVENKO";

// Addresses open in the user's default browser or mail program, never inside the program.
export const externalLinks = Object.freeze({
  open: (url) => openUrl(url),
  bing: (text) => openUrl(`${BING_SEARCH}?q=${encodeURIComponent(text)}&form=${SEARCH_PARTNER}`),
});
