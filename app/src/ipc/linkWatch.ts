// The bridge-link watch of the browser tab: a call that waits too long, or a
// "bridge_disconnected" failure, marks the link to the program down.
import { errorText } from "./errors";

export const QUIET_WATCH_MS = 1000;
export const QUIET_LIMIT_MS = 5000;

export type Timers = {
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
};

const realTimers: Timers = {
  now: () => Date.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

export class BridgeLinkWatch {
  private down = false;
  private waiting = 0;
  private quietSince = 0;
  private watch: unknown = null;
  private readonly listeners = new Set<(down: boolean) => void>();

  constructor(private readonly timers: Timers = realTimers) {}

  get isDown(): boolean {
    return this.down;
  }

  onChange(listener: (down: boolean) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // The same call, watched; it answers and fails as `call` does.
  wrap<F extends (...args: never[]) => Promise<unknown>>(call: F): F {
    const run = call as unknown as (...args: unknown[]) => Promise<unknown>;
    const watched = async (...args: unknown[]) => {
      this.started();
      try {
        const value = await run(...args);
        this.answered(null);
        return value;
      } catch (error) {
        this.answered(error);
        throw error;
      }
    };
    return watched as unknown as F;
  }

  private started() {
    this.waiting += 1;
    if (this.waiting === 1) {
      this.quietSince = this.timers.now();
      this.watch = this.timers.setInterval(() => this.check(), QUIET_WATCH_MS);
    }
  }

  private answered(error: unknown) {
    this.waiting -= 1;
    if (error === null) {
      this.quietSince = this.timers.now();
      this.set(false);
    } else if (errorText(error).startsWith("bridge_disconnected")) {
      this.set(true);
    } else {
      this.quietSince = this.timers.now();
    }
    if (this.waiting === 0 && this.watch !== null) {
      this.timers.clearInterval(this.watch);
      this.watch = null;
    }
  }

  private check() {
    if (this.waiting > 0 && this.timers.now() - this.quietSince >= QUIET_LIMIT_MS) this.set(true);
  }

  private set(down: boolean) {
    if (down === this.down) return;
    this.down = down;
    for (const listener of this.listeners) {
      try {
        listener(down);
      } catch {
        // A listener's fault stays its own.
      }
    }
  }
}
