// @vitest-environment node
import { describe, expect, it } from "vitest";
import { CommandError } from "./errors";
import { BridgeLinkWatch, type Timers } from "./linkWatch";

class FakeTimers implements Timers {
  t = 0;
  private fns = new Map<number, { fn: () => void; ms: number; next: number }>();
  private id = 0;
  now = () => this.t;
  setInterval = (fn: () => void, ms: number) => {
    this.fns.set(++this.id, { fn, ms, next: this.t + ms });
    return this.id;
  };
  clearInterval = (h: unknown) => void this.fns.delete(h as number);
  advance(ms: number) {
    const end = this.t + ms;
    for (;;) {
      const due = [...this.fns.values()].filter((f) => f.next <= end).sort((a, b) => a.next - b.next)[0];
      if (!due) break;
      this.t = due.next;
      due.next += due.ms;
      due.fn();
    }
    this.t = end;
  }
}

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("bridge-link watch", () => {
  it("marks the link down after 5 s without an answer and up on the next answer", async () => {
    const timers = new FakeTimers();
    const watch = new BridgeLinkWatch(timers);
    const changes: boolean[] = [];
    watch.onChange((down) => changes.push(down));
    const hanging = deferred();
    const call = watch.wrap((_command: string) => hanging.promise)("app_snapshot");
    timers.advance(4000);
    expect(watch.isDown).toBe(false);
    timers.advance(1000);
    expect(watch.isDown).toBe(true);
    hanging.resolve({});
    await call;
    expect(watch.isDown).toBe(false);
    expect(changes).toEqual([true, false]);
  });

  it("marks it down at once on bridge_disconnected and keeps other failures as answers", async () => {
    const timers = new FakeTimers();
    const watch = new BridgeLinkWatch(timers);
    const invoke = watch.wrap(async (cmd: string) => {
      throw new CommandError(cmd, cmd === "a" ? "bridge_disconnected: gone" : "other_failure: no");
    });
    await expect(invoke("b")).rejects.toMatchObject({ code: "other_failure" });
    expect(watch.isDown).toBe(false);
    await expect(invoke("a")).rejects.toMatchObject({ code: "bridge_disconnected", detail: "gone" });
    expect(watch.isDown).toBe(true);
  });

  it("ignores a listener that throws", async () => {
    const watch = new BridgeLinkWatch(new FakeTimers());
    watch.onChange(() => {
      throw new Error("listener fault");
    });
    const failing = watch.wrap(async (command: string) => {
      throw new CommandError(command, "bridge_disconnected");
    });
    await expect(failing("x")).rejects.toMatchObject({ code: "bridge_disconnected" });
    expect(watch.isDown).toBe(true);
  });
});
