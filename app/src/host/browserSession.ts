// The browser tab's session watch: the session runs remotely and can drop,
// pause and resume. The state is connected, reconnecting, paused or
// resuming; it follows the host's connection event and the broker's status.
// Actions that need the session (a chat send, Play) are held while it is
// not connected and run when it is back. One poll timer at a time; none
// after stop().
import { TEXT } from "../text/text";
import { CommandError } from "../ipc/errors";

export const BRIDGE_CONNECTION_EVENT = "zembrook:bridge-connection";
export const BRIDGE_RECONNECT_EVENT = "zembrook:bridge-reconnect";
export const BRIDGE_HOLD_EVENT = "zembrook:bridge-hold";
export const RECONNECT_POLL_MS = 3000;
export const PAUSED_POLL_MS = 15000;
export const RESUME_PATIENCE_MS = 180_000;
export const RESUME_RECONNECT_MS = 20_000;
export const IMAGE_RELOAD_MS = 3000;
export const SESSION_CLOSED_CODE = 4001;
// A status body larger than this is not a status.
const STATUS_MAX_BYTES = 64 * 1024;

export type SessionState = "connected" | "reconnecting" | "paused" | "resuming";

export type SessionView = {
  state: SessionState;
  stopReason: string | null;
  resumeFailed: boolean;
  position: number | null;
  guestKeepDays: number | null;
};

export type BrokerStatus = { live: boolean; state: string; position: number | null; stopReason: string | null; guestKeepDays: number | null; image: string | null };

// A status read field by field; null when the answer is not one.
export function readBrokerStatus(v: unknown): BrokerStatus | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const r = v as Record<string, unknown>;
  if (typeof r.live !== "boolean") return null;
  const days = typeof r.guestKeepDays === "number" && Number.isFinite(r.guestKeepDays) && r.guestKeepDays >= 1 ? Math.floor(r.guestKeepDays) : null;
  return {
    live: r.live,
    state: typeof r.state === "string" ? r.state : "",
    position: typeof r.position === "number" && Number.isInteger(r.position) && r.position >= 0 ? r.position : null,
    stopReason: typeof r.stopReason === "string" ? r.stopReason : null,
    guestKeepDays: days,
    image: typeof r.image === "string" ? r.image : null,
  };
}

export type SessionDeps = {
  // A broker call: resolves with the parsed JSON body, rejects on failure.
  broker: (path: string, method: "GET" | "POST") => Promise<unknown>;
  send: (event: string) => void;
  reload: () => void;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
};

export function defaultSessionDeps(win: Window = window): SessionDeps {
  return {
    broker: async (path, method) => {
      const res = await fetch(path, { method, headers: { accept: "application/json" }, credentials: "same-origin", cache: "no-store" });
      if (!res.ok) throw new Error(`broker_status_${res.status}`);
      const text = await res.text();
      if (text.length > STATUS_MAX_BYTES) throw new Error("broker_answer_too_large");
      return JSON.parse(text) as unknown;
    },
    send: (event) => win.dispatchEvent(new Event(event)),
    reload: () => win.location.reload(),
    now: () => Date.now(),
    setTimer: (fn, ms) => win.setTimeout(fn, ms),
    clearTimer: (h) => win.clearTimeout(h as number),
  };
}

type Held = { run: () => void; dropped: () => void; replaced: () => void };

export class BrowserSessionWatch {
  private view: SessionView = { state: "connected", stopReason: null, resumeFailed: false, position: null, guestKeepDays: null };
  private readonly listeners = new Set<(v: SessionView) => void>();
  private readonly held = new Map<string, Held>();
  private poll: unknown = null;
  private resumeTimer: unknown = null;
  private firstImage: string | null = null;
  private reloadOnConnect = false;
  private pausedAfterResume = false;
  private resumeEpoch = 0;
  private stopped = false;

  constructor(private readonly deps: SessionDeps) {}

  // Read through a call: the state changes across awaits.
  private stateNow(): SessionState {
    return this.view.state;
  }

  get current(): SessionView {
    return this.view;
  }

  subscribe(listener: (v: SessionView) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Reads the status once and follows the host's connection event.
  start(win: Window = window): () => void {
    void this.readStatus("/__broker/status", "GET");
    const onConnection = (e: Event) => {
      const d = (e as CustomEvent<unknown>).detail;
      if (typeof d !== "object" || d === null) return;
      const { connected, code } = d as { connected?: unknown; code?: unknown };
      if (typeof connected !== "boolean") return;
      this.connection(connected, typeof code === "number" ? code : 0);
    };
    win.addEventListener(BRIDGE_CONNECTION_EVENT, onConnection);
    return () => {
      win.removeEventListener(BRIDGE_CONNECTION_EVENT, onConnection);
      this.stop();
    };
  }

  stop(): void {
    this.stopped = true;
    this.resumeEpoch++;
    this.clearPoll();
    if (this.resumeTimer !== null) this.deps.clearTimer(this.resumeTimer);
    this.resumeTimer = null;
    this.listeners.clear();
  }

  connection(connected: boolean, code: number): void {
    if (this.stopped) return;
    if (connected) {
      this.enter("connected");
      return;
    }
    if (code === SESSION_CLOSED_CODE) {
      this.deps.reload();
      return;
    }
    if (this.view.state === "connected") this.enter("reconnecting");
  }

  // Runs `run` now while connected; otherwise keeps it (the newest per key
  // wins: the one it replaces is told, so nothing goes unanswered) and
  // resumes a paused session.
  hold(key: string, run: () => void, dropped: () => void, replaced: () => void = () => {}): void {
    if (this.view.state === "connected") {
      run();
      return;
    }
    const before = this.held.get(key);
    this.held.set(key, { run, dropped, replaced });
    before?.replaced();
    if (this.view.state === "paused") void this.resume();
  }

  async resume(): Promise<void> {
    if (this.stopped || this.view.state === "resuming") return;
    const epoch = ++this.resumeEpoch;
    // A pause after this, however the resume ends, drops what is held.
    this.pausedAfterResume = true;
    this.set({ state: "resuming", resumeFailed: false, position: null });
    const started = this.deps.now();
    let status = await this.readStatus("/__broker/resume", "POST");
    while (
      epoch === this.resumeEpoch &&
      status?.live === true &&
      status.state !== "ready" &&
      this.stateNow() === "resuming" &&
      (this.deps.now() - started < RESUME_PATIENCE_MS || status.state === "queued")
    ) {
      this.set({ position: status.position });
      status = await this.readStatus("/__broker/status?wait=ready", "GET");
    }
    if (epoch !== this.resumeEpoch || this.stateNow() !== "resuming") return;
    if (status?.state !== "ready") {
      this.set({ resumeFailed: true, stopReason: status?.stopReason ?? this.view.stopReason });
      this.enter("reconnecting");
      return;
    }
    this.deps.send(BRIDGE_RECONNECT_EVENT);
    this.resumeTimer = this.deps.setTimer(() => {
      this.resumeTimer = null;
      if (epoch === this.resumeEpoch && this.view.state === "resuming") this.enter("reconnecting");
    }, RESUME_RECONNECT_MS);
  }

  private set(patch: Partial<SessionView>): void {
    if (this.stopped) return;
    this.view = { ...this.view, ...patch };
    for (const l of this.listeners) l(this.view);
  }

  private enter(state: SessionState): void {
    const was = this.view.state;
    if (state === "connected") {
      this.clearPoll();
      this.pausedAfterResume = false;
      this.set({ state, stopReason: null, resumeFailed: false, position: null });
      const runs = [...this.held.values()];
      this.held.clear();
      for (const h of runs) h.run();
      if (this.reloadOnConnect) this.deps.setTimer(() => this.deps.reload(), IMAGE_RELOAD_MS);
      return;
    }
    this.set({ state });
    if (state === "paused" && was !== "paused") {
      this.deps.send(BRIDGE_HOLD_EVENT);
      if (this.pausedAfterResume) {
        this.pausedAfterResume = false;
        const drops = [...this.held.values()];
        this.held.clear();
        for (const h of drops) h.dropped();
      } else if (this.held.size > 0) {
        void this.resume();
        return;
      }
    }
    if (state === "reconnecting" || state === "paused") this.schedulePoll();
  }

  private clearPoll(): void {
    if (this.poll !== null) this.deps.clearTimer(this.poll);
    this.poll = null;
  }

  private schedulePoll(): void {
    this.clearPoll();
    if (this.stopped) return;
    this.poll = this.deps.setTimer(() => {
      this.poll = null;
      void this.pollOnce();
    }, this.view.state === "paused" ? PAUSED_POLL_MS : RECONNECT_POLL_MS);
  }

  private async pollOnce(): Promise<void> {
    if (this.view.state === "connected" || this.view.state === "resuming") return;
    const status = await this.readStatus("/__broker/status", "GET");
    if (this.stopped || this.stateNow() === "connected" || this.stateNow() === "resuming") return;
    if (status && !status.live && this.view.state === "reconnecting") this.enter("paused");
    else if (status?.live && this.view.state === "paused") {
      this.set({ state: "reconnecting" });
      this.deps.send(BRIDGE_RECONNECT_EVENT);
    }
    if (this.view.state === "reconnecting" || this.view.state === "paused") this.schedulePoll();
  }

  // Every read remembers the keep days and the image; a live-false answer
  // records its stop reason. A failed read answers null.
  private async readStatus(path: string, method: "GET" | "POST"): Promise<BrokerStatus | null> {
    let status: BrokerStatus | null;
    try {
      status = readBrokerStatus(await this.deps.broker(path, method));
    } catch {
      status = null;
    }
    if (!status || this.stopped) return status;
    const patch: Partial<SessionView> = {};
    if (status.guestKeepDays !== null) patch.guestKeepDays = status.guestKeepDays;
    if (!status.live) patch.stopReason = status.stopReason;
    if (status.image !== null) {
      if (this.firstImage === null) this.firstImage = status.image;
      else if (status.image !== this.firstImage) this.reloadOnConnect = true;
    }
    if (Object.keys(patch).length) this.set(patch);
    return status;
  }
}

// A Play dropped by a paused session fails with this code.
export const PLAY_SESSION_PAUSED = "play_session_paused";

// The page's one watch, started when the page turns out to be a browser tab.
let watch: BrowserSessionWatch | null = null;

export function startBrowserSession(deps: SessionDeps = defaultSessionDeps(), win: Window = window): BrowserSessionWatch {
  if (watch) return watch;
  watch = new BrowserSessionWatch(deps);
  watch.start(win);
  return watch;
}

export function browserSession(): BrowserSessionWatch | null {
  return watch;
}

// Runs an action that needs the session: at once outside a browser tab.
export function holdForSession(key: string, run: () => void, dropped: () => void, replaced?: () => void): void {
  if (watch) watch.hold(key, run, dropped, replaced);
  else run();
}

type PlayWaiter = { resolve: (v: unknown) => void; reject: (e: unknown) => void };
const playWaiters = new WeakMap<BrowserSessionWatch, PlayWaiter[]>();

// A Play press that needs the session. While it is away the start is held; a
// later press replaces the held start and waits with it (every press gets
// the start's answer); when the session is dropped instead, every waiting
// press fails with "play_session_paused: Zembrook paused".
export function holdPlay<T>(start: () => Promise<T>, on: BrowserSessionWatch | null = watch): Promise<T> {
  if (!on || on.current.state === "connected") return start();
  const session = on;
  return new Promise<T>((resolve, reject) => {
    const waiters = playWaiters.get(session) ?? [];
    playWaiters.set(session, waiters);
    waiters.push({ resolve: resolve as (v: unknown) => void, reject });
    const take = () => waiters.splice(0);
    session.hold(
      "play",
      () => {
        const all = take();
        start().then(
          (v) => all.forEach((w) => w.resolve(v)),
          (e: unknown) => all.forEach((w) => w.reject(e)),
        );
      },
      () => {
        const error = new CommandError("play", `${PLAY_SESSION_PAUSED}: ${TEXT.browserSession.paused[0]}`);
        for (const w of take()) w.reject(error);
      },
    );
  });
}

export type SessionBand = { title: string; body: string; tone: "failure" | "attention" | "neutral"; retry: boolean } | null;

// The band above the chat or Home for the session's state.
export function sessionBand(v: SessionView, onHome: boolean): SessionBand {
  const text = TEXT.browserSession;
  const band = (t: readonly string[], tone: "failure" | "attention" | "neutral", retry = false) => ({ title: t[0], body: t[1], tone, retry });
  switch (v.state) {
    case "connected":
      return null;
    case "reconnecting":
      return band(text.reconnecting, "attention");
    case "resuming":
      return v.position !== null ? band(text.queued(v.position), "neutral") : band(text.starting, "neutral");
    case "paused":
      if (v.resumeFailed) return band(text.resumeFailed, "failure", true);
      switch (v.stopReason) {
        case "crashed":
        case "host_lost":
          return band(text.crashed, "attention");
        case "out_of_memory":
          return band(text.outOfMemory, "attention");
        case "deploy":
          return band(text.deploy, "neutral");
        case "restore_failed":
        case "start_failed":
          return band(text.startFailed, "attention", true);
        default:
          return band(onHome ? text.pausedHome : text.paused, "neutral");
      }
  }
}
