import { reportRejection } from "./log.js";
import { openUrl } from "./shell.js";

const BING = "https://www.bing.com";
const SEARCH_PARTNER = "ORVENKO";

const bingUrl = (path, text) => `${BING}${path}?q=${encodeURIComponent(text)}&form=${SEARCH_PARTNER}`;

export const bingVideosUrl = (text) => bingUrl("/videos/search", text);
export const bingShopUrl = (text) => bingUrl("/shop", text);

// Addresses open in the user's default browser or mail program, never inside the program.
export const externalLinks = Object.freeze({
  open: (url) => openUrl(url),
  bing: (text) => openUrl(bingUrl("/search", text)),
});

// For a link the user clicked: a refusal of the URL opener only reaches the log.
export const openLink = (url) => externalLinks.open(url).catch(reportRejection);
