import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DesktopLocalController } from "./controller";
import { LocalSync } from "../ipc/localSync";
import { CommandError } from "../ipc/errors";
import type { Invoke } from "../ipc/core";
import type { Timers } from "./timers";
import { readDraft } from "./chatStorage";

// A value, or a function of the call's args.
type Answer = unknown;

// A program that answers from a table; a command it lacks is refused the
// way the program refuses it.
function program(table: Record<string, Answer>) {
  const calls: [string, unknown][] = [];
  const invoke = (async (command: string, args?: unknown) => {
    calls.push([command, args]);
    if (!(command in table)) throw new CommandError(command, `Command ${command} not found`);
    const a = table[command];
    const v: unknown = typeof a === "function" ? await (a as (x: unknown) => unknown)(args) : a;
    if (v instanceof Error) throw v;
    return v;
  }) as unknown as Invoke;
  return { calls, sync: new LocalSync({ invoke, browserSession: false }) };
}

const timers: Timers = { now: () => Date.now(), set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };
const listen = async () => () => {};

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

const snapshot = { schemaVersion: 1, version: "3.7.8", authenticated: false, chats: [], activeChat: null, hostMode: "app-window", hostChatId: null, chatHost: null };

describe("start-up", () => {
  test("reads that miss 8 s do not hold the page; the guest waits at most 3 s", async () => {
    const never = () => new Promise(() => {});
    const { calls, sync } = program({
      verify_account_session_state: never,
      account_identity: never,
      app_snapshot: snapshot,
      local_update_status: never,
      start_guest_session: never,
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    const started = c.start();
    await vi.advanceTimersByTimeAsync(7999);
    expect(c.getState().ready).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map(([n]) => n)).toContain("start_guest_session");
    await vi.advanceTimersByTimeAsync(2999);
    expect(c.getState().ready).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await started;
    expect(c.getState().ready).toBe(true);
    c.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  test("a refused guest session is not asked again within a minute", async () => {
    const { calls, sync } = program({
      verify_account_session_state: { status: { authenticated: false }, signedOutReason: null },
      account_identity: { email: null, guest: false },
      app_snapshot: snapshot,
      local_update_status: { phase: "idle" },
      start_guest_session: new CommandError("start_guest_session", "account_guest_http_503"),
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.start();
    expect(c.getState().account.guestRefusal?.kind).toBe("network");
    await c.startGuest();
    await vi.advanceTimersByTimeAsync(59_000);
    await c.startGuest();
    expect(calls.filter(([n]) => n === "start_guest_session")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1_000);
    await c.startGuest();
    expect(calls.filter(([n]) => n === "start_guest_session")).toHaveLength(2);
    c.dispose();
  });

  test("a wrong-shaped snapshot fails its step and changes nothing", async () => {
    const { sync } = program({
      verify_account_session_state: { status: { authenticated: true }, signedOutReason: null },
      account_identity: { email: "a@b.c", guest: false },
      app_snapshot: { ...snapshot, chats: [{ id: 3 }] },
      local_update_status: { phase: "idle" },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.start();
    expect(c.getState().ready).toBe(true);
    expect(c.getState().chats).toEqual([]);
    expect(c.getState().toasts[0]?.reference).toBe("app_snapshot_chat_contract_invalid");
    c.dispose();
  });
});

describe("updates", () => {
  test("the cadence checks hourly, every minute after an unreachable check, and stops at dispose", async () => {
    let phase: Record<string, unknown> = { phase: "failed", errorCode: "update_manifest_fetch_failed.connect_failed.dns" };
    const { calls, sync } = program({
      verify_account_session_state: { status: { authenticated: true }, signedOutReason: null },
      account_identity: { email: "a@b.c", guest: false },
      app_snapshot: snapshot,
      local_update_status: () => phase,
      check_local_update: () => phase,
      update_requirement: { runningVersion: "1", minimumSupported: "1", required: false, overridden: false },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.start();
    await vi.advanceTimersByTimeAsync(0);
    const checks = () => calls.filter(([n]) => n === "check_local_update").map(([, a]) => (a as { source: string }).source);
    expect(checks()).toEqual(["launch"]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(checks()).toEqual(["launch", "while_open"]);
    phase = { phase: "idle" };
    await vi.advanceTimersByTimeAsync(60_000);
    expect(checks()).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(60_000 * 30);
    expect(checks()).toHaveLength(3);
    c.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  test("a second press joins the first; the status is polled while the install runs", async () => {
    let finish: (v: unknown) => void = () => {};
    const { calls, sync } = program({
      local_update_status: { phase: "installing" },
      install_local_update: () => new Promise((r) => (finish = r)),
      note_update_reopen_chat: null,
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    const a = c.installUpdate("button");
    const b = c.installUpdate("dock");
    expect(a).toBe(b);
    await vi.advanceTimersByTimeAsync(1900);
    expect(calls.filter(([n]) => n === "local_update_status").length).toBe(3);
    expect(c.getState().update.pressing).toBe(1);
    finish({ phase: "restarting" });
    await a;
    expect(c.getState().update.pressing).toBe(0);
    expect(calls.filter(([n]) => n === "install_local_update")).toHaveLength(1);
    c.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("update presses", () => {
  test("Check for updates asks again while the service is busy, twelve tries, then says so", async () => {
    const { calls, sync } = program({
      check_local_update: new CommandError("check_local_update", "update_service_busy: downloading"),
      local_update_status: { phase: "preparing" },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    const done = c.checkForUpdates();
    await vi.advanceTimersByTimeAsync(11 * 1500 - 1);
    expect(calls.filter(([n]) => n === "check_local_update")).toHaveLength(11);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(calls.filter(([n]) => n === "check_local_update")).toHaveLength(12);
    expect(c.getState().toasts.map((t) => [t.kind, t.message])).toEqual([["info", "Zembrook is already checking for or downloading an update. It shows here when it finishes."]]);
    c.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  test("an unofficial build reads the requirement but asks for no check and sends no usage event", async () => {
    const { calls, sync } = program({
      verify_account_session_state: { status: { authenticated: true }, signedOutReason: null },
      account_identity: { email: "a@b.c", guest: false },
      app_snapshot: snapshot,
      local_update_status: { phase: "idle" },
      check_local_update: { phase: "idle" },
      update_requirement: { runningVersion: "1", minimumSupported: "1", required: false, overridden: false },
      report_unsigned_desktop_event: null,
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true, unofficial: true });
    await c.start();
    await vi.advanceTimersByTimeAsync(2 * 3_600_000);
    await c.foreground();
    await c.checkForUpdates();
    const names = calls.map(([n]) => n);
    expect(names).toContain("update_requirement");
    expect(names).not.toContain("check_local_update");
    expect(names).not.toContain("report_unsigned_desktop_event");
    c.dispose();
  });

  test.each([
    ["app-window", null, 1],
    ["editor-dock", "chat_a", 0],
    ["editor-dock", null, 1],
  ] as const)("the hand-off event in the %s (hosting %s) shows %i notice", async (hostMode, hostChatId, shown) => {
    const handlers = new Map<string, (payload: unknown) => void>();
    const recording = async (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return () => {};
    };
    const { sync } = program({
      verify_account_session_state: { status: { authenticated: true }, signedOutReason: null },
      account_identity: { email: "a@b.c", guest: false },
      app_snapshot: { ...snapshot, hostMode, hostChatId },
      local_update_status: { phase: "idle" },
      check_local_update: { phase: "idle" },
      update_requirement: { runningVersion: "1", minimumSupported: "1", required: false, overridden: false },
    });
    const c = new DesktopLocalController({ sync, timers, listen: recording, online: () => true, hostMode, platform: "linux" });
    await c.start();
    expect(c.hostChat).toBe(hostChatId);
    handlers.get("desktop:update_handed_off")!(null);
    expect(c.getState().toasts.filter((t) => t.message.startsWith("The download page is open"))).toHaveLength(shown);
    c.dispose();
  });

  test("a busy retry stops with the controller", async () => {
    const { calls, sync } = program({ check_local_update: new CommandError("check_local_update", "update_service_busy"), local_update_status: { phase: "idle" } });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    const done = c.checkForUpdates();
    await vi.advanceTimersByTimeAsync(1500);
    c.dispose();
    await done;
    expect(calls.filter(([n]) => n === "check_local_update")).toHaveLength(2);
    expect(vi.getTimerCount()).toBe(0);
  });

  test.each([
    ["linux", "installUpdateViaInstaller", "install_update_via_installer", "The download page is open in your browser. Download the new AppImage, quit Zembrook and open the new file. Your projects stay."],
    ["mac", "installUpdateViaInstaller", "install_update_via_installer", "The new version is downloading in your browser. Quit Zembrook, open the file, and drag Zembrook to Applications. Your projects stay."],
    ["windows", "installUpdateViaInstaller", "install_update_via_installer", null],
    ["linux", "reinstallCurrentVersion", "reinstall_current_version", null],
  ] as const)("on %s, %s notes the chat that last had the editor, then says the hand-off", async (platform, op, command, notice) => {
    let finish: (v: unknown) => void = () => {};
    const { calls, sync } = program({
      // The editor had chat_a, then closed.
      app_snapshot: () => ({ ...snapshot, hostChatId: reads++ === 0 ? "chat_a" : null }),
      note_update_reopen_chat: null,
      [command]: () => new Promise((r) => (finish = r)),
    });
    let reads = 0;
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true, platform });
    await c.readChats();
    await c.readChats();
    expect(c.hostChat).toBeNull();
    const pressed = c[op]();
    expect(c.installUpdate("button")).toBe(pressed);
    await vi.advanceTimersByTimeAsync(0);
    expect(c.updatePressing).toBe(true);
    finish(null);
    await pressed;
    expect(c.updatePressing).toBe(false);
    expect(calls.filter(([n]) => n === "note_update_reopen_chat").map(([, a]) => a)).toEqual([{ chatId: "chat_a" }]);
    expect(calls.filter(([n]) => n === "install_local_update")).toEqual([]);
    expect(c.getState().toasts.map((t) => t.message)).toEqual(notice ? [notice] : []);
    // Only a host that restarts by itself keeps the card pressed afterwards.
    expect(c.getState().update.restartAwaited).toBe(platform === "windows");
    c.dispose();
  });
});

describe("sign-in", () => {
  test("polls fast, then slow after 30 minutes", async () => {
    const { calls, sync } = program({
      start_account_sign_in: { attemptId: "a1", phase: "awaitingBrowser", userCode: "C", authorizeUrl: "https://x/a" },
      account_sign_in_attempt: { attemptId: "a1", phase: "awaitingBrowser" },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.signIn("top_bar");
    const polls = () => calls.filter(([n]) => n === "account_sign_in_attempt").length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(polls()).toBe(4);
    await vi.advanceTimersByTimeAsync(31 * 60_000);
    const at = polls();
    await vi.advanceTimersByTimeAsync(4000);
    expect(polls() - at).toBe(2);
    expect(c.getState().account.presentation.state).toBe("awaiting-browser");
    c.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  test("a completing refusal resumes that attempt; cancel that cannot cancel goes on completing", async () => {
    const { calls, sync } = program({
      start_account_sign_in: new CommandError("start_account_sign_in", "account_sign_in_attempt_completing:att-9"),
      account_sign_in_attempt: { attemptId: "att-9", phase: "completing" },
      cancel_account_sign_in: { attemptId: "att-9", disposition: "notCancellable" },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.signIn();
    expect(calls.find(([n]) => n === "start_account_sign_in")?.[1]).toBeUndefined();
    expect(c.getState().account.presentation).toMatchObject({ state: "completing", attemptId: "att-9" });
    await c.cancelSignIn();
    expect(c.getState().account.presentation.state).toBe("completing");
    c.dispose();
  });
});

describe("an account saved elsewhere", () => {
  test("a start refused as already saved rests, reads the identity again and reports it", async () => {
    const { calls, sync } = program({
      start_account_sign_in: new CommandError("start_account_sign_in", "account_already_saved"),
      account_identity: { email: "saved@example.com", guest: false },
      report_unsigned_desktop_event: null,
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.signIn("top_bar");
    expect(c.getState().account.presentation.state).toBe("rest");
    expect(c.getState().account.identity?.email).toBe("saved@example.com");
    const outcomes = calls.filter(([n]) => n === "report_unsigned_desktop_event").map(([, a]) => (a as { metadata: { outcome: string } }).metadata.outcome);
    expect(outcomes).toEqual(["already_saved"]);
  });
});

describe("dock asks", () => {
  test("drafts are appended, chats shown, and the rest handed to the chat screens", async () => {
    const { sync } = program({
      take_chat_carry: { openSessionId: null, chats: { "local:a": { draft: "carried", queue: [], parked: null, selection: null, running: false } } },
      take_dock_asks: [{ sessionId: "local:a", show: true, draft: "asked", turn: { message: "go", attachments: [] } }, { sessionId: "" }, "junk"],
    });
    const c = new DesktopLocalController({ sync, timers, listen, hostMode: "editor-dock", online: () => true });
    const heard: string[] = [];
    c.onDockAsk((a) => heard.push(a.turn?.message ?? ""));
    const asks = await c.takeDockAsks("chat-a");
    expect(asks).toHaveLength(1);
    expect(readDraft("local:a")).toBe("carried\nasked");
    expect(c.getState().activeSessionId).toBe("local:a");
    expect(heard).toEqual(["go"]);
    c.dispose();
  });
});

describe("the editor's chat changing host", () => {
  const chat = { id: "chat_h", title: "Hop", folderPath: "/g/hop", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null };
  test.each([
    ["the dock receives it: carry taken, chat selected", "editor-dock", "dock", true],
    ["the window receives it", "app-window", "window", true],
    ["the dock gives it away: nothing taken", "editor-dock", "window", false],
    ["a payload of another shape is dropped", "app-window", "elsewhere", false],
  ] as const)("%s", async (_n, hostMode, to, receives) => {
    // The program's own record of the host, changed before it announces it.
    let host = "window";
    const { calls, sync } = program({
      app_snapshot: () => ({ ...snapshot, hostMode, chats: [chat], hostChatId: "chat_h", chatHost: host }),
      take_chat_carry: { openSessionId: null, chats: { "local:chat_h": { draft: "carried", queue: [], parked: null, selection: null, running: false } } },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true, hostMode });
    await c.readChats();
    const arrived: string[] = [];
    c.onChatArrived((s) => arrived.push(s));
    if (to !== "elsewhere") host = to;
    await c.chatHostChanged({ chatHost: to });
    expect(calls.some(([n]) => n === "take_chat_carry")).toBe(receives);
    expect(arrived).toEqual(receives ? ["local:chat_h"] : []);
    if (receives) {
      expect(c.getState().activeSessionId).toBe("local:chat_h");
      expect(readDraft("local:chat_h")).toBe("carried");
    }
    expect(c.getState().chatHost).toBe(to === "elsewhere" ? "window" : to);
  });
});

describe("folder checks", () => {
  test("a call with nothing new to check leaves later checks free to run", async () => {
    const { calls, sync } = program({ read_project_card: null, scan_folder: { cardState: "ready", findings: [] } });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    await c.checkFolders(["/g/a"]);
    await c.checkFolders(["/g/a"]);
    await c.checkFolders(["/g/b"]);
    await c.checkFolders(["/g/a"], true);
    expect(calls.filter(([n]) => n === "scan_folder").map(([, a]) => (a as { folderPath: string }).folderPath)).toEqual(["/g/a", "/g/b", "/g/a"]);
    c.dispose();
  });
});

describe("sign-out and deletion", () => {
  const signedIn = { authenticated: true };
  const guest = { status: { authenticated: true }, created: true, firstRunArm: null };

  test("running campaigns are read first; a program without ads signs out without asking", async () => {
    const { sync } = program({});
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    expect(await c.runningCampaigns()).toBeNull();
    const withAds = program({ ads_call: { campaigns: [{ id: "c 1", state: "live" }, { id: "c2", state: "ended" }] } });
    const d = new DesktopLocalController({ sync: withAds.sync, timers, listen, online: () => true });
    expect(await d.runningCampaigns()).toEqual(["c 1"]);
    expect(withAds.calls[0]).toEqual(["ads_call", { method: "GET", path: "/v1/local-client/ads/campaigns", body: null }]);
  });

  test("pausing counts each failure and keeps the campaign id out of the path's structure", async () => {
    const { calls, sync } = program({ ads_call: (args: unknown) => ((args as { path: string }).path.includes("bad") ? new Error("ads_pause_failed") : null) });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    expect(await c.pauseCampaigns(["ok", "bad/../x", "bad2"])).toBe(2);
    expect(calls.map(([, a]) => (a as { path: string }).path)).toEqual([
      "/v1/local-client/ads/campaigns/ok/pause",
      "/v1/local-client/ads/campaigns/bad%2F..%2Fx/pause",
      "/v1/local-client/ads/campaigns/bad2/pause",
    ]);
  });

  test("one sign-out runs at a time; after it the page asks for a guest session", async () => {
    let finish: (v: unknown) => void = () => {};
    const { calls, sync } = program({
      sign_out_account: () => new Promise((r) => (finish = r)),
      start_guest_session: guest,
      account_identity: { guest: true },
    });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    const a = c.signOut();
    const b = c.signOut();
    expect(a).toBe(b);
    finish({ authenticated: false });
    expect(await a).toBeNull();
    expect(calls.filter(([n]) => n === "sign_out_account")).toHaveLength(1);
    expect(calls.map(([n]) => n)).toContain("start_guest_session");
  });

  test("a failed sign-out answers the worded line, not the raw error", async () => {
    const { sync } = program({ sign_out_account: new CommandError("sign_out_account", "account_sign_out_remote_revoke: 502") });
    const c = new DesktopLocalController({ sync, timers, listen, online: () => true });
    expect(await c.signOut()).toBe("Couldn’t finish signing out on zembrook.com. Try again.");
  });

  test("deletion sends the confirmation, then signs out; a refusal signs nothing out", async () => {
    const ok = program({ account_billing: null, sign_out_account: { authenticated: false }, start_guest_session: guest, account_identity: { guest: true } });
    const c = new DesktopLocalController({ sync: ok.sync, timers, listen, online: () => true });
    expect(await c.deleteAccount()).toBe(true);
    expect(ok.calls[0]).toEqual(["account_billing", { call: "account_delete", body: { confirm: "DELETE" } }]);
    expect(ok.calls[1][0]).toBe("sign_out_account");

    const stuck = program({ account_billing: {}, sign_out_account: new CommandError("sign_out_account", "account_sign_out_local: keyring") });
    expect(await new DesktopLocalController({ sync: stuck.sync, timers, listen, online: () => true }).deleteAccount()).toBe(false);

    const refused = program({ account_billing: new CommandError("account_billing", "account_delete_refused: Not now."), sign_out_account: signedIn });
    await expect(new DesktopLocalController({ sync: refused.sync, timers, listen, online: () => true }).deleteAccount()).rejects.toThrow("Not now.");
    expect(refused.calls.map(([n]) => n)).toEqual(["account_billing"]);
  });
});
