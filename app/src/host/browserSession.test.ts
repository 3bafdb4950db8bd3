// @vitest-environment node
import { describe, expect, test } from "vitest";
import { BrowserSessionWatch, holdPlay, readBrokerStatus, type SessionDeps } from "./browserSession";
import { steppedClock } from "./steppedClock.testing";

// A scripted broker and a hand-driven clock.
function harness(answers: Record<string, unknown[]>) {
  const clock = steppedClock();
  const sent: string[] = [];
  const calls: string[] = [];
  let reloads = 0;
  const deps: SessionDeps = {
    broker: (path) => {
      calls.push(path);
      const list = answers[path] ?? [];
      const a = list.length > 1 ? list.shift() : list[0];
      return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
    },
    send: (e) => sent.push(e),
    reload: () => reloads++,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
  };
  const { advance, flush, pending } = clock;
  return { deps, sent, calls, advance, flush, reloads: () => reloads, pending };
}

const live = (over: object = {}) => ({ live: true, state: "ready", ...over });
const down = (stopReason: string) => ({ live: false, state: "stopped", stopReason, guestKeepDays: 6.7 });

test("status answers are read field by field", () => {
  expect(readBrokerStatus({ live: "yes" })).toBeNull();
  expect(readBrokerStatus([])).toBeNull();
  expect(readBrokerStatus({ live: false, guestKeepDays: 0.5, position: -1 })).toMatchObject({ guestKeepDays: null, position: null });
  expect(readBrokerStatus({ live: true, guestKeepDays: 6.7, position: 3, image: "a" })).toMatchObject({ guestKeepDays: 6, position: 3, image: "a" });
});

describe("the session watch", () => {
  test("a lost connection polls every 3 s, pauses when the session is down, and comes back when live", async () => {
    const h = harness({ "/__broker/status": [live(), live({ state: "starting" }), down("idle"), live()] });
    const w = new BrowserSessionWatch(h.deps);
    void w.start(new EventTarget() as unknown as Window);
    await h.flush();
    w.connection(false, 1006);
    expect(w.current.state).toBe("reconnecting");
    await h.advance(3000);
    expect(w.current.state).toBe("reconnecting");
    await h.advance(3000);
    expect(w.current).toMatchObject({ state: "paused", stopReason: "idle", guestKeepDays: 6 });
    expect(h.sent).toEqual(["zembrook:bridge-hold"]);
    await h.advance(14_999);
    expect(h.calls.length).toBe(3);
    await h.advance(1);
    expect(w.current.state).toBe("reconnecting");
    expect(h.sent).toEqual(["zembrook:bridge-hold", "zembrook:bridge-reconnect"]);
    w.connection(true, 0);
    expect(w.current).toMatchObject({ state: "connected", stopReason: null });
    await h.advance(60_000);
    expect(h.calls.length).toBe(4);
  });

  test("code 4001 reloads the page", () => {
    const h = harness({ "/__broker/status": [live()] });
    const w = new BrowserSessionWatch(h.deps);
    w.connection(false, 4001);
    expect(h.reloads()).toBe(1);
    expect(w.current.state).toBe("connected");
  });

  test("a held send runs once connected; the newest per key wins; a paused session resumes for it", async () => {
    const h = harness({ "/__broker/status": [down("idle")], "/__broker/resume": [live({ state: "queued", position: 2 })], "/__broker/status?wait=ready": [live({ state: "ready" })] });
    const w = new BrowserSessionWatch(h.deps);
    const ran: string[] = [];
    w.hold("send", () => ran.push("now"), () => ran.push("dropped"));
    expect(ran).toEqual(["now"]);
    w.connection(false, 1006);
    await h.advance(3000);
    expect(w.current.state).toBe("paused");
    w.hold("send", () => ran.push("first"), () => ran.push("first dropped"), () => ran.push("first replaced"));
    w.hold("send", () => ran.push("second"), () => ran.push("second dropped"));
    await h.flush();
    expect(h.calls).toContain("/__broker/resume");
    expect(h.sent.at(-1)).toBe("zembrook:bridge-reconnect");
    expect(w.current.state).toBe("resuming");
    w.connection(true, 0);
    expect(ran).toEqual(["now", "first replaced", "second"]);
  });

  test("a resumed session that pauses again drops what is held; a failed resume says so", async () => {
    const h = harness({ "/__broker/status": [down("crashed")], "/__broker/resume": [{ live: false, state: "stopped", stopReason: "start_failed" }] });
    const w = new BrowserSessionWatch(h.deps);
    w.connection(false, 1006);
    await h.advance(3000);
    expect(w.current.state).toBe("paused");
    const ran: string[] = [];
    w.hold("play", () => ran.push("play"), () => ran.push("dropped"));
    await h.flush();
    expect(w.current).toMatchObject({ state: "reconnecting", resumeFailed: true, stopReason: "start_failed" });
    await h.advance(3000);
    expect(w.current.state).toBe("paused");
    expect(ran).toEqual(["dropped"]);
  });

  test("a queued resume keeps waiting past 180 s; an unqueued one gives up", async () => {
    for (const [state, gives] of [["queued", false], ["starting", true]] as const) {
      const h = harness({ "/__broker/resume": [live({ state })], "/__broker/status?wait=ready": [live({ state, position: 1 })] });
      let n = 0;
      const broker = h.deps.broker;
      h.deps.broker = (path, m) => {
        if (path.includes("wait=ready")) {
          h.deps.now = () => 200_000;
          if (++n > 3) return Promise.resolve(live());
        }
        return broker(path, m);
      };
      const w = new BrowserSessionWatch(h.deps);
      await w.resume();
      expect(w.current.resumeFailed).toBe(gives);
      expect(n > 1).toBe(!gives);
    }
  });

  test("a ready resume asks to reconnect, and falls back to reconnecting when no connection comes within 20 s", async () => {
    for (const comes of [false, true]) {
      const h = harness({ "/__broker/resume": [live()], "/__broker/status": [live({ state: "starting" })] });
      const w = new BrowserSessionWatch(h.deps);
      await w.resume();
      expect(w.current.state).toBe("resuming");
      expect(h.sent).toEqual(["zembrook:bridge-reconnect"]);
      await h.advance(19_999);
      expect(w.current.state).toBe("resuming");
      if (comes) w.connection(true, 0);
      await h.advance(1);
      expect(w.current.state).toBe(comes ? "connected" : "reconnecting");
      w.stop();
    }
  });

  test("a new image reloads the page 3 s after the next return; nothing runs after stop", async () => {
    const h = harness({ "/__broker/status": [live({ image: "a" }), live({ image: "b" })] });
    const w = new BrowserSessionWatch(h.deps);
    const stop = w.start(new EventTarget() as unknown as Window);
    await h.flush();
    w.connection(false, 1006);
    await h.advance(3000);
    w.connection(true, 0);
    await h.advance(3000);
    expect(h.reloads()).toBe(1);
    w.connection(false, 1006);
    stop();
    await h.advance(60_000);
    expect(h.pending()).toBe(0);
  });
});

test("Play presses while away: a later press waits with the held start and both get its answer; a dropped session fails them all", async () => {
  const h = harness({ "/__broker/status": [down("idle")], "/__broker/resume": [{ live: false, state: "stopped", stopReason: "start_failed" }] });
  const w = new BrowserSessionWatch(h.deps);
  let starts = 0;
  const start = () => Promise.resolve(`run ${++starts}`);
  expect(await holdPlay(start, w)).toBe("run 1");
  w.connection(false, 1006);
  const first = holdPlay(start, w);
  const second = holdPlay(start, w);
  w.connection(true, 0);
  expect(await Promise.all([first, second])).toEqual(["run 2", "run 2"]);
  // Away, then stopped: the held press wakes it, the wake fails, and the
  // next pause drops every waiting press.
  w.connection(false, 1006);
  await h.advance(3000);
  expect(w.current.state).toBe("paused");
  const results = [holdPlay(start, w), holdPlay(start, w)].map((p) => p.then(String, (e: Error) => e.message));
  await h.advance(3000);
  expect(await Promise.all(results)).toEqual(["play_session_paused: Zembrook paused", "play_session_paused: Zembrook paused"]);
  expect(starts).toBe(2);
});
