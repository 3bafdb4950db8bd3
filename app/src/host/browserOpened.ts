// Pages the session opens, in a browser tab. The session cannot open a tab in
// the person's browser; the broker lists what it asked to open, and this
// watch opens it. A browser lets a page open a tab only during a user
// gesture, so the commands that open a page get a blank tab at the press
// ("Opening…") which the first delivered address fills.
//
// Polls "/__broker/opened?after=<next>": every 400 ms while blank tabs wait,
// else every 5000 ms while the page is visible, and at once when it becomes
// visible. The cursor lives in session storage so a reload does not open old
// pages again. Tabs of one browser tell each other of input over a broadcast
// channel; a tab without a waiting blank tab leaves a page to the tab that
// had input last. One poll timer at a time; none after stop().
import { TEXT } from "../text/text";

export const OPENED_PATH = "/__broker/opened";
export const OPENED_NEXT_KEY = "zembrook.browser.openedNext";
export const LINKS_CHANNEL = "zembrook.browser.links";
export const WAITING_POLL_MS = 400;
export const VISIBLE_POLL_MS = 5000;
// A waiting tab closes this long after its command answered, or after the
// longer span in any case.
export const ANSWERED_CLOSE_MS = 8000;
export const WAITING_CLOSE_MS = 90_000;
export const INPUT_MESSAGE_MS = 1000;
// Commands through which the session opens a page.
export const OPENING_COMMANDS: readonly string[] = ["open_account_page", "start_account_sign_in", "begin_account_sign_in"];
// Bounds on what one answer can make the page do.
const MAX_URLS_PER_ANSWER = 16;
const MAX_URL_LENGTH = 8192;
const MAX_WAITING_TABS = 8;
const ANSWER_MAX_BYTES = 256 * 1024;

// The handle of a tab this page opened.
export type TabHandle = { navigate(url: string): void; close(): void };

export type OpenedDeps = {
  // The broker's answer for `after`, parsed; rejects on failure or non-OK.
  fetchOpened: (after: number) => Promise<unknown>;
  readNext: () => string | null;
  writeNext: (value: string) => void;
  // A new tab, blank ("Opening…") or at `url`; null when the browser blocks it.
  openTab: (url: string | null) => TabHandle | null;
  hasGesture: () => boolean;
  visible: () => boolean;
  onVisible: (fn: () => void) => () => void;
  // Input in this tab.
  onInput: (fn: () => void) => () => void;
  // The channel between this browser's tabs; null without one.
  channel: { post: (message: unknown) => void; listen: (fn: (message: unknown) => void) => () => void; close: () => void } | null;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
};

export type OpenedAnswer = { next: number; urls: string[] | null };

// An answer read field by field; null when it is not one.
export function readOpenedAnswer(v: unknown): OpenedAnswer | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const r = v as Record<string, unknown>;
  if (typeof r.next !== "number" || !Number.isSafeInteger(r.next) || r.next < 0) return null;
  return { next: r.next, urls: Array.isArray(r.urls) ? r.urls.filter((u): u is string => typeof u === "string") : null };
}

// A delivered address is opened only when it is http or https.
export function openableUrl(url: string): URL | null {
  if (url.length > MAX_URL_LENGTH) return null;
  try {
    const u = new URL(url);
    return u.protocol === "https:" || u.protocol === "http:" ? u : null;
  } catch {
    return null;
  }
}

function readKept(raw: string | null): number | null {
  if (raw === null || !/^\d{1,15}$/.test(raw)) return null;
  return Number(raw);
}

type Waiting = { tab: TabHandle; timer: unknown };

export class OpenedLinksWatch {
  private readonly waiting: Waiting[] = [];
  private readonly blockedListeners = new Set<(url: string) => void>();
  private readonly stops: (() => void)[] = [];
  private poll: unknown = null;
  private inFlight = false;
  private ownInput = 0;
  private otherInput = 0;
  private lastMessage = Number.NEGATIVE_INFINITY;
  private trailing: unknown = null;
  private stopped = false;

  constructor(private readonly deps: OpenedDeps) {}

  start(): void {
    this.stops.push(
      this.deps.onVisible(() => {
        if (this.deps.visible()) this.pollNow();
      }),
      this.deps.onInput(() => this.input()),
    );
    const ch = this.deps.channel;
    if (ch) {
      this.stops.push(
        ch.listen((m) => {
          const t = typeof m === "object" && m !== null ? (m as { input?: unknown }).input : undefined;
          if (typeof t === "number" && Number.isFinite(t)) this.otherInput = Math.max(this.otherInput, t);
        }),
      );
    }
    this.pollNow();
  }

  stop(): void {
    this.stopped = true;
    this.clearPoll();
    if (this.trailing !== null) this.deps.clearTimer(this.trailing);
    this.trailing = null;
    for (const s of this.stops.splice(0)) s();
    this.deps.channel?.close();
    for (const w of this.waiting.splice(0)) {
      this.deps.clearTimer(w.timer);
      w.tab.close();
    }
    this.blockedListeners.clear();
  }

  get waitingTabs(): number {
    return this.waiting.length;
  }

  // Told each address the browser would not open, for a notice with a button.
  onBlocked(fn: (url: string) => void): () => void {
    this.blockedListeners.add(fn);
    return () => this.blockedListeners.delete(fn);
  }

  // Called at the press, before the command goes out: a blank tab while the
  // gesture lasts. The answer closes it later; a failure closes it at once.
  opening(): { answered: () => void; failed: () => void } {
    const idle = { answered: () => {}, failed: () => {} };
    if (this.stopped || this.waiting.length >= MAX_WAITING_TABS || !this.deps.hasGesture()) return idle;
    const tab = this.deps.openTab(null);
    if (!tab) return idle;
    const entry: Waiting = { tab, timer: null };
    entry.timer = this.deps.setTimer(() => this.close(entry), WAITING_CLOSE_MS);
    this.waiting.push(entry);
    this.input();
    this.schedule();
    return {
      answered: () => {
        if (!this.waiting.includes(entry)) return;
        this.deps.clearTimer(entry.timer);
        entry.timer = this.deps.setTimer(() => this.close(entry), ANSWERED_CLOSE_MS);
      },
      failed: () => this.close(entry),
    };
  }

  private close(entry: Waiting): void {
    const i = this.waiting.indexOf(entry);
    if (i < 0) return;
    this.waiting.splice(i, 1);
    this.deps.clearTimer(entry.timer);
    entry.tab.close();
    this.schedule();
  }

  // Own input: remembered, and told to the other tabs at most once a second
  // (the last input of a busy second goes at its end).
  private input(): void {
    this.ownInput = this.deps.now();
    const ch = this.deps.channel;
    if (!ch || this.stopped || this.trailing !== null) return;
    const wait = this.lastMessage + INPUT_MESSAGE_MS - this.ownInput;
    if (wait <= 0) {
      this.lastMessage = this.ownInput;
      ch.post({ input: this.ownInput });
      return;
    }
    this.trailing = this.deps.setTimer(() => {
      this.trailing = null;
      if (this.stopped) return;
      this.lastMessage = this.deps.now();
      ch.post({ input: this.ownInput });
    }, wait);
  }

  private clearPoll(): void {
    if (this.poll !== null) this.deps.clearTimer(this.poll);
    this.poll = null;
  }

  private pollNow(): void {
    this.clearPoll();
    void this.pollOnce();
  }

  private schedule(): void {
    this.clearPoll();
    if (this.stopped || this.inFlight) return;
    const ms = this.waiting.length > 0 ? WAITING_POLL_MS : this.deps.visible() ? VISIBLE_POLL_MS : null;
    if (ms === null) return;
    this.poll = this.deps.setTimer(() => {
      this.poll = null;
      void this.pollOnce();
    }, ms);
  }

  private async pollOnce(): Promise<void> {
    if (this.stopped || this.inFlight) return;
    this.inFlight = true;
    const kept = readKept(this.read());
    let answer: OpenedAnswer | null = null;
    try {
      answer = readOpenedAnswer(await this.deps.fetchOpened(kept ?? 0));
    } catch {
      // No answer; the next poll asks again.
    }
    this.inFlight = false;
    if (this.stopped) return;
    if (answer) {
      // Read again: another poll of this tab's session may have moved it.
      const keptNow = readKept(this.read());
      const deliver = keptNow !== null && answer.next >= keptNow && answer.urls !== null;
      this.write(String(answer.next));
      if (deliver) for (const url of answer.urls!.slice(0, MAX_URLS_PER_ANSWER)) this.deliver(url);
    }
    this.schedule();
  }

  private deliver(raw: string): void {
    const url = openableUrl(raw);
    if (!url) return;
    const first = this.waiting.shift();
    if (first) {
      this.deps.clearTimer(first.timer);
      first.tab.navigate(url.href);
      return;
    }
    // Another tab of this browser had input last: the page is its to open.
    if (this.otherInput > this.ownInput) return;
    const tab = this.deps.hasGesture() ? this.deps.openTab(url.href) : null;
    if (tab) return;
    for (const l of this.blockedListeners) l(url.href);
  }

  private read(): string | null {
    try {
      return this.deps.readNext();
    } catch {
      return null;
    }
  }

  private write(v: string): void {
    try {
      this.deps.writeNext(v);
    } catch {
      // Storage that throws reads as empty next time.
    }
  }
}

// A tab opened blank with the page's handle on it, cut loose from this page
// before it goes anywhere; null when the browser blocks it.
function openWindowTab(win: Window, url: string | null): TabHandle | null {
  let w: Window | null;
  try {
    w = win.open("about:blank", "_blank");
  } catch {
    w = null;
  }
  if (!w) return null;
  const tab = w;
  try {
    tab.document.title = TEXT.browserLinks.opening;
    tab.document.body.textContent = TEXT.browserLinks.opening;
  } catch {
    // A blank tab that cannot be written still works.
  }
  tab.opener = null;
  const handle: TabHandle = {
    navigate: (u) => tab.location.replace(u),
    close: () => tab.close(),
  };
  if (url !== null) handle.navigate(url);
  return handle;
}

export function defaultOpenedDeps(win: Window = window): OpenedDeps {
  const nav = win.navigator as Navigator & { userActivation?: { isActive: boolean } };
  let channel: OpenedDeps["channel"] = null;
  if (typeof BroadcastChannel === "function") {
    const bc = new BroadcastChannel(LINKS_CHANNEL);
    channel = {
      post: (m) => bc.postMessage(m),
      listen: (fn) => {
        const h = (e: MessageEvent) => fn(e.data);
        bc.addEventListener("message", h);
        return () => bc.removeEventListener("message", h);
      },
      close: () => bc.close(),
    };
  }
  return {
    fetchOpened: async (after) => {
      const res = await fetch(`${OPENED_PATH}?after=${after}`, { headers: { accept: "application/json" }, credentials: "same-origin", cache: "no-store" });
      if (!res.ok) throw new Error(`broker_status_${res.status}`);
      const text = await res.text();
      if (text.length > ANSWER_MAX_BYTES) throw new Error("broker_answer_too_large");
      return JSON.parse(text) as unknown;
    },
    readNext: () => win.sessionStorage.getItem(OPENED_NEXT_KEY),
    writeNext: (v) => win.sessionStorage.setItem(OPENED_NEXT_KEY, v),
    openTab: (url) => openWindowTab(win, url),
    hasGesture: () => nav.userActivation?.isActive === true,
    visible: () => win.document.visibilityState === "visible",
    onVisible: (fn) => {
      win.document.addEventListener("visibilitychange", fn);
      return () => win.document.removeEventListener("visibilitychange", fn);
    },
    onInput: (fn) => {
      const opts = { capture: true, passive: true } as const;
      win.addEventListener("pointerdown", fn, opts);
      win.addEventListener("keydown", fn, opts);
      return () => {
        win.removeEventListener("pointerdown", fn, opts);
        win.removeEventListener("keydown", fn, opts);
      };
    },
    channel,
    now: () => Date.now(),
    setTimer: (fn, ms) => win.setTimeout(fn, ms),
    clearTimer: (h) => win.clearTimeout(h as number),
  };
}

// The page's one watch, started when the page turns out to be a browser tab.
let watch: OpenedLinksWatch | null = null;

export function startOpenedLinks(deps: OpenedDeps = defaultOpenedDeps()): OpenedLinksWatch {
  if (watch) return watch;
  watch = new OpenedLinksWatch(deps);
  watch.start();
  return watch;
}

export function openedLinks(): OpenedLinksWatch | null {
  return watch;
}
