// What the root module does before the app is shown: the host's frame, and
// whether this page is a browser session.
import { invoke } from "./ipc/core";
import { mayBeBrowserSession } from "./host/host";

export const FIRST_RETRY_MS = 500;
export const LAST_RETRY_MS = 4000;

export type BrowserHostDeps = {
  invoke: (command: "browser_host") => Promise<unknown>;
  wait: (ms: number) => Promise<void>;
  mayBeBrowser: boolean;
};

// Asks `browser_host`. A page that may be a browser session asks again after
// 500 ms, doubling up to 4000 ms, for as long as it takes; any other page
// counts a failure as "not a browser".
export async function askBrowserHost(deps: BrowserHostDeps): Promise<boolean> {
  let delay = FIRST_RETRY_MS;
  for (;;) {
    try {
      const answer = await deps.invoke("browser_host");
      return !!answer && typeof answer === "object" && (answer as { browser?: unknown }).browser === true;
    } catch {
      if (!deps.mayBeBrowser) return false;
      await deps.wait(delay);
      delay = Math.min(delay * 2, LAST_RETRY_MS);
    }
  }
}

export function defaultBrowserHostDeps(): BrowserHostDeps {
  return {
    invoke: (command) => invoke(command),
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    mayBeBrowser: mayBeBrowserSession(),
  };
}
