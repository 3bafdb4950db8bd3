// The scripted turns of the fake host answer what the page's validators
// accept: snapshots whole, by list and by turn read, and operation ids.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { normalizeAppSnapshot } from "./snapshot";
import { readOperationId } from "./turn";

// Tests run from app/.
const root = join(process.cwd(), "../tests/fakes/web-host");
const CHAT = { id: "chat_00000000-0000-4000-8000-000000000001", title: "Star Hopper", folderPath: "/g", folderFilesystemIdentity: "fs", createdAt: "2026-03-01T10:00:00Z", updatedAt: "2026-03-01T10:00:00Z", appServerThreadId: null, projectIdentity: null, modelKey: null, reasoningEffort: null, permissionMode: null };

type Turns = {
  setChats(c: unknown[]): void;
  setMessages(id: string, m: unknown[]): void;
  change(id: string, m: unknown): void;
  snapshot(args: unknown): unknown;
  mint(): unknown;
};

test("the turn host's answers pass the page's validators", () => {
  // The host scripts run as they do in the page.
  window.eval(readFileSync(join(root, "webHost.js"), "utf8"));
  window.eval(readFileSync(join(root, "turns/turnHost.js"), "utf8"));
  const turns = (window as unknown as { __ZEMBROOK_FAKE_TURNS__: Turns }).__ZEMBROOK_FAKE_TURNS__;
  turns.setChats([CHAT]);
  turns.setMessages(CHAT.id, [{ id: "m1", role: "user", content: "hi" }, { id: "m2", role: "assistant", action: { callId: "c", tool: "Read", status: "done" } }]);
  const full = normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id }));
  expect(full.messages.map((m) => m.id)).toEqual(["m1", "m2"]);
  expect(normalizeAppSnapshot(turns.snapshot({ chatId: null, chatsOnly: true })).activeChat).toBeNull();
  turns.change(CHAT.id, { id: "m2", role: "assistant", content: "done now" });
  const after = normalizeAppSnapshot(turns.snapshot({ chatId: CHAT.id, chatsOnly: true, messagesAfter: { id: "m1", known: [{ id: "m2", revision: 0 }] } }));
  expect(after.messages.map((m) => [m.id, m.revision])).toEqual([["m2", 1]]);
  expect(readOperationId(turns.mint())).toMatch(/^00000000-0000-4000-8000-/);
});
