// Calls `attempt` until it resolves, at most `attempts` times with `delayMs` between calls, and
// rejects with the last failure once the attempts are used up.
export async function retryWhileRejected(attempt, { attempts, delayMs }) {
  let lastError;
  for (let made = 0; made < attempts; made++) {
    if (made > 0) await new Promise((resolve) => setTimeout(resolve, delayMs));
    try {
      return await attempt();
    } catch (error) {
      lastError = error;
    }
  }
  throw lastError;
}
