// A page can load before the native side has finished starting up, and commands are refused until
// then. Calls `attempt` up to `attempts` times, waiting `delayMs` after every failure (the last one
// too), and rejects with the last failure once the attempts are used up.
export async function retryWhileRejected(attempt, { attempts, delayMs }) {
  let lastError;
  for (let made = 0; made < attempts; made++) {
    try {
      return await attempt();
    } catch (error) {
      lastError = error;
    }
    await new Promise((resolve) => setTimeout(resolve, delayMs));
  }
  throw lastError;
}

// 40 tries 150 ms apart cover a slow start (about six seconds) without leaving a page waiting forever.
export const STARTUP_RETRY = Object.freeze({ attempts: 40, delayMs: 150 });
