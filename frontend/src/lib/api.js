import { invoke } from "./shell.js";
import { retryWhileRejected } from "./retry.js";

// The native side refuses product_info until its start-up step has finished, and a page can load
// before that; 40 tries 150 ms apart cover a slow start without leaving a page waiting forever.
const PRODUCT_INFO_RETRY = { attempts: 40, delayMs: 150 };

export const productApi = Object.freeze({
  info: () => retryWhileRejected(() => invoke("product_info"), PRODUCT_INFO_RETRY),
});
