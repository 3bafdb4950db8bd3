// Scenario tables for the fake web host, and the script that installs one.
import { readFileSync } from "node:fs";

const source = readFileSync(new URL("./webHost.js", import.meta.url), "utf8");

// The init script: the fake host, then the table. Functions in the table
// travel as their source text and run in the page.
export function fakeHostScript(table) {
  const text = JSON.stringify(table, (_k, v) => (typeof v === "function" ? v.toString() : v));
  return `${source}\nwindow.__ZEMBROOK_FAKE_HOST__.load(${text});`;
}

const chat = (id, folderPath, title, updatedAt) => ({
  id,
  title,
  folderPath,
  folderFilesystemIdentity: "fs",
  createdAt: updatedAt,
  updatedAt,
  appServerThreadId: null,
  projectIdentity: null,
  modelKey: null,
  reasoningEffort: null,
  permissionMode: null,
});

export const CHATS = [
  chat("chat_00000000-0000-4000-8000-000000000001", "/home/me/games/Star Hopper", "Star Hopper", "2026-03-01T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000002", "/home/me/games/Cave Diver", "Cave Diver", "2026-02-27T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000003", "/home/me/games/Tiny Farm", "Tiny Farm", "2026-02-20T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000004", "/home/me/games/Moon Rally", "Moon Rally", "2026-02-10T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000005", "/home/me/games/Pixel Keep", "Pixel Keep", "2026-02-01T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000006", "/home/me/games/Dune Racer", "Dune Racer", "2026-01-21T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000007", "/home/me/games/Lava Run", "Lava Run", "2026-01-11T10:00:00Z"),
];

export const snapshot = (chats) => ({
  schemaVersion: 1,
  version: "3.7.8",
  authenticated: true,
  chats,
  activeChat: null,
  messages: [],
  hostMode: "app-window",
  hostChatId: null,
  chatHost: null,
  activeProjectRead: false,
});

const signedOut = { status: { authenticated: false }, signedOutReason: null };
const guestStatus = { authenticated: true };

// A signed-out start in the app window: the program hands out a guest
// session, and the page reads seven projects.
export function signedOutStart(overrides = {}) {
  return {
    browser_host: { value: { browser: false } },
    "plugin:app|version": { value: "3.7.8" },
    verify_account_session_state: { value: signedOut },
    verify_account_session: { value: guestStatus },
    account_identity: [
      { value: { email: null, displayName: null, imageUrl: null, guest: false, unread: false } },
      { value: { email: null, displayName: null, imageUrl: null, guest: true, unread: false } },
    ],
    start_guest_session: { value: { status: guestStatus, created: true, firstRunArm: "composer" } },
    app_snapshot: { value: snapshot(CHATS) },
    local_update_status: { value: { phase: "idle", restartRequired: false, currentVersion: "3.7.8" } },
    check_local_update: { value: { phase: "idle", restartRequired: false, currentVersion: "3.7.8" } },
    update_requirement: { value: { runningVersion: "3.7.8", minimumSupported: "3.0.0", required: false, overridden: false } },
    read_project_card: { value: null },
    scan_folder: { value: { cardState: "ready", findings: [] } },
    chat_sounds_setting: { value: true },
    set_chat_sounds: { value: true },
    close_during_turn_setting: { value: "ask" },
    set_close_during_turn: { value: null },
    usage_data_setting: { value: false },
    set_usage_data: { value: false },
    answer_close_during_turn: { value: null },
    note_update_reopen_chat: { value: null },
    open_external_link: { value: null },
    report_unsigned_desktop_event: { value: null },
    ...overrides,
  };
}
