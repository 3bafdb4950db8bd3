// @vitest-environment node
import { expect, test } from "vitest";
import { OpenedLinksWatch, type OpenedDeps } from "./browserOpened";
import { steppedClock } from "./steppedClock.testing";

type Tab = { url: string | null; closed: boolean };

// A scripted broker, session storage, tabs and a hand-driven clock.
function harness(answers: unknown[], { kept = null as string | null, gesture = false, visible = true, blocked = false } = {}) {
  const clock = steppedClock();
  const store = { next: kept };
  const asked: number[] = [];
  const tabs: Tab[] = [];
  const posted: unknown[] = [];
  const state = { gesture, visible, blocked };
  let onVisible: () => void = () => {};
  let onInput: () => void = () => {};
  let onMessage: (m: unknown) => void = () => {};
  const deps: OpenedDeps = {
    fetchOpened: (after) => {
      asked.push(after);
      const a = answers.length > 1 ? answers.shift() : answers[0];
      return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
    },
    readNext: () => store.next,
    writeNext: (v) => {
      store.next = v;
    },
    openTab: (url) => {
      if (state.blocked) return null;
      const tab: Tab = { url, closed: false };
      tabs.push(tab);
      return { navigate: (u) => (tab.url = u), close: () => (tab.closed = true) };
    },
    hasGesture: () => state.gesture,
    visible: () => state.visible,
    onVisible: (fn) => ((onVisible = fn), () => {}),
    onInput: (fn) => ((onInput = fn), () => {}),
    channel: { post: (m) => posted.push(m), listen: (fn) => ((onMessage = fn), () => {}), close: () => {} },
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
  };
  const { advance, flush, pending } = clock;
  const watch = new OpenedLinksWatch(deps);
  const blockedUrls: string[] = [];
  watch.onBlocked((u) => blockedUrls.push(u));
  return {
    watch,
    store,
    asked,
    tabs,
    posted,
    state,
    blockedUrls,
    advance,
    flush,
    pending,
    becomeVisible: () => {
      state.visible = true;
      onVisible();
    },
    input: () => onInput(),
    message: (m: unknown) => onMessage(m),
  };
}

test("a fresh tab learns the cursor without opening old pages, then polls from it every 5 s while visible", async () => {
  const h = harness([{ next: 4, urls: ["https://a.test/old"] }, { next: 5, urls: ["https://a.test/new"] }], { gesture: true });
  h.watch.start();
  await h.flush();
  expect(h.asked).toEqual([0]);
  expect(h.store.next).toBe("4");
  expect(h.tabs).toEqual([]);
  await h.advance(4999);
  expect(h.asked).toEqual([0]);
  await h.advance(1);
  expect(h.asked).toEqual([0, 4]);
  expect(h.tabs).toEqual([{ url: "https://a.test/new", closed: false }]);
  h.watch.stop();
  expect(h.pending()).toBe(0);
});

test.each([
  { name: "a newer cursor delivers", answer: { next: 7, urls: ["https://a.test/x"] }, opens: ["https://a.test/x"], kept: "7" },
  { name: "the same cursor delivers", answer: { next: 5, urls: ["https://a.test/x"] }, opens: ["https://a.test/x"], kept: "5" },
  { name: "a lower cursor delivers nothing but is kept", answer: { next: 3, urls: ["https://a.test/x"] }, opens: [], kept: "3" },
  { name: "no list delivers nothing", answer: { next: 8 }, opens: [], kept: "8" },
  { name: "only http and https open", answer: { next: 6, urls: ["javascript:alert(1)", "file:///etc/passwd", "http://a.test/y", 3] }, opens: ["http://a.test/y"], kept: "6" },
  { name: "a malformed answer is no answer", answer: { next: -1, urls: ["https://a.test/x"] }, opens: [], kept: "5" },
  { name: "a failed poll is no answer", answer: new Error("broker_status_502"), opens: [], kept: "5" },
])("$name", async ({ answer, opens, kept }) => {
  const h = harness([answer], { kept: "5", gesture: true });
  h.watch.start();
  await h.flush();
  expect(h.asked).toEqual([5]);
  expect(h.tabs.map((t) => t.url)).toEqual(opens);
  expect(h.store.next).toBe(kept);
  // Polling goes on either way.
  await h.advance(5000);
  expect(h.asked.length).toBe(2);
  h.watch.stop();
});

test("a blank tab at the press polls every 400 ms, gets the page, and a hidden page stops polling once none waits", async () => {
  const h = harness([{ next: 1, urls: [] }, { next: 1, urls: [] }, { next: 2, urls: ["https://a.test/sign-in"] }], { kept: "1", gesture: true });
  h.watch.start();
  await h.flush();
  const ticket = h.watch.opening();
  expect(h.tabs).toEqual([{ url: null, closed: false }]);
  // The press hides this page behind the new tab; the poll keeps its pace.
  h.state.visible = false;
  await h.advance(400);
  expect(h.asked.length).toBe(2);
  await h.advance(400);
  expect(h.tabs).toEqual([{ url: "https://a.test/sign-in", closed: false }]);
  ticket.answered();
  await h.advance(10_000);
  // Filled, so not closed; hidden with nothing waiting: no poll at all.
  expect(h.tabs[0].closed).toBe(false);
  expect(h.asked.length).toBe(3);
  expect(h.pending()).toBe(0);
  h.becomeVisible();
  await h.flush();
  expect(h.asked.length).toBe(4);
  h.watch.stop();
});

test.each([
  { name: "answered, it closes 8 s later", act: (t: { answered: () => void; failed: () => void }) => t.answered(), closedAt: 8000 },
  { name: "unanswered, it closes after 90 s", act: () => {}, closedAt: 90_000 },
  { name: "failed, it closes at once", act: (t: { answered: () => void; failed: () => void }) => t.failed(), closedAt: 0 },
])("a waiting tab that gets no page: $name", async ({ act, closedAt }) => {
  const h = harness([{ next: 1, urls: [] }], { kept: "1", gesture: true });
  h.watch.start();
  await h.flush();
  const ticket = h.watch.opening();
  act(ticket);
  if (closedAt > 0) {
    await h.advance(closedAt - 1);
    expect(h.tabs[0].closed).toBe(false);
    await h.advance(1);
  }
  expect(h.tabs[0].closed).toBe(true);
  expect(h.watch.waitingTabs).toBe(0);
  h.watch.stop();
});

test("without a gesture no blank tab opens; a page then is offered in a notice", async () => {
  const h = harness([{ next: 1, urls: [] }, { next: 2, urls: ["https://a.test/p"] }], { kept: "1" });
  h.watch.start();
  await h.flush();
  h.watch.opening();
  expect(h.tabs).toEqual([]);
  await h.advance(5000);
  expect(h.blockedUrls).toEqual(["https://a.test/p"]);
  h.watch.stop();
});

test("a blocked tab at the press leaves the page to the notice", async () => {
  const h = harness([{ next: 1, urls: [] }, { next: 2, urls: ["https://a.test/p"] }], { kept: "1", gesture: true, blocked: true });
  h.watch.start();
  await h.flush();
  h.watch.opening();
  await h.advance(5000);
  expect(h.blockedUrls).toEqual(["https://a.test/p"]);
  h.watch.stop();
});

test("two tabs: the one with older input leaves the page to the other, unless a blank tab waits", async () => {
  const h = harness([{ next: 1, urls: [] }, { next: 2, urls: ["https://a.test/p"] }, { next: 3, urls: ["https://a.test/q"] }], { kept: "1", gesture: true });
  h.watch.start();
  await h.flush();
  h.input();
  h.message({ input: 10 });
  h.message({ input: "soon" });
  await h.advance(5000);
  expect(h.tabs).toEqual([]);
  expect(h.blockedUrls).toEqual([]);
  h.watch.opening();
  await h.advance(400);
  expect(h.tabs.map((t) => t.url)).toEqual(["https://a.test/q"]);
  h.watch.stop();
});

test("input is told to other tabs at most once a second, the last of a busy second at its end", async () => {
  const h = harness([{ next: 1, urls: [] }], { kept: "1" });
  h.watch.start();
  await h.advance(1000);
  h.input();
  await h.advance(200);
  h.input();
  await h.advance(500);
  h.input();
  expect(h.posted).toEqual([{ input: 1000 }]);
  await h.advance(300);
  expect(h.posted).toEqual([{ input: 1000 }, { input: 1700 }]);
  h.watch.stop();
  expect(h.pending()).toBe(0);
});
