// Timers the controller uses; tests hand in their own clock.
export type Timers = {
  now(): number;
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
};

export const realTimers: Timers = {
  now: () => Date.now(),
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

// Resolves with the promise's value, or with `missed` after `ms`.
export function within<T, M>(timers: Timers, promise: Promise<T>, ms: number, missed: M): Promise<T | M> {
  return new Promise((resolve, reject) => {
    const h = timers.set(() => resolve(missed), ms);
    promise.then(
      (v) => {
        timers.clear(h);
        resolve(v);
      },
      (e: unknown) => {
        timers.clear(h);
        reject(e instanceof Error ? e : new Error(String(e)));
      },
    );
  });
}
