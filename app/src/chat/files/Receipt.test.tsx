// The newest reply's receipt reads what it can undo or redo once, and shows
// Redo only when the reply's changes are undone.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, expect, test, vi } from "vitest";
import { Receipt } from "./Receipt";
import { DesktopLocalController } from "../../shell/controller";
import { LocalSync } from "../../ipc/localSync";
import { CommandError } from "../../ipc/errors";
import type { Invoke } from "../../ipc/core";
import { realTimers } from "../../shell/timers";
import { scaled } from "../../../build-support/testTime.mjs";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

let root: Root | null = null;
let host: HTMLDivElement;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

const timers = realTimers;

test.each([
  ["changes to undo", { changes: 1, redo: 0 }, "Changed 1 file", "Revert this turn"],
  ["undone, redo kept", { changes: 0, redo: 1 }, "Reverted · 1 file", "Redo"],
])("%s", async (_name, status, head, action) => {
  const calls: string[] = [];
  const table: Record<string, unknown> = {
    turn_changed_files: { files: [{ path: "main.gd", change: "modified", added: 2, removed: 1, now: "same", revertible: true }] },
    last_reply_undo_status: status,
  };
  const invoke = (async (command: string) => {
    calls.push(command);
    if (!(command in table)) throw new CommandError(command, `Command ${command} not found`);
    return table[command];
  }) as unknown as Invoke;
  const c = new DesktopLocalController({ sync: new LocalSync({ invoke, browserSession: false }), timers, listen: async () => () => {}, online: () => true });
  root = createRoot(host);
  act(() =>
    root!.render(
      <Receipt
        turns={c.turns}
        sessionId="local:chat_1"
        summary={{ turn: "t1", files: 1, added: 2, removed: 1, messageId: null, reverted: false }}
        newest
        detailed={false}
        readCount={0}
        onReview={() => {}}
        stamp={0}
        onChanged={() => {}}
      />,
    ),
  );
  // Each try lets React apply what has arrived, then looks.
  await vi.waitFor(
    async () => {
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(host.querySelector("strong")?.textContent).toBe(head);
    },
    { timeout: scaled(2000) },
  );
  expect([...host.querySelectorAll("button")].map((b) => b.textContent)).toContain(action);
  expect(calls.filter((n) => n === "last_reply_undo_status")).toEqual(["last_reply_undo_status"]);
  c.dispose();
});
