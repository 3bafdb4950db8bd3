// Usage rows from page modules go through the shell's one path, so an
// unofficial build sends none of them while an official one sends each.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { DesktopLocalController } from "./controller";
import { LocalSync } from "../ipc/localSync";
import { CommandError } from "../ipc/errors";
import type { Invoke } from "../ipc/core";
import { realTimers } from "./timers";
import { answerChange, answerSkip } from "../chat/cards/briefAnswers";
import { NewProjectDialog } from "../newProject/NewProjectDialog";
import { scaled } from "../../build-support/testTime.mjs";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

let root: Root | null = null;
let host: HTMLDivElement;
beforeEach(() => {
  window.localStorage.clear();
  host = document.createElement("div");
  document.body.append(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

const timers = realTimers;
const SID = "local:chat_1";

// The host's call log; only the usage command answers, the rest are refused
// the way a program without them refuses.
function shell(unofficial: boolean) {
  const calls: [string, unknown][] = [];
  const invoke = (async (command: string, args?: unknown) => {
    calls.push([command, args]);
    if (command === "report_unsigned_desktop_event") return null;
    throw new CommandError(command, `Command ${command} not found`);
  }) as unknown as Invoke;
  const sync = new LocalSync({ invoke, browserSession: false });
  const c = new DesktopLocalController({ sync, timers, listen: async () => () => {}, online: () => true, unofficial });
  const events = () => calls.filter(([n]) => n === "report_unsigned_desktop_event").map(([, a]) => (a as { eventName: string }).eventName);
  return { c, sync, events };
}

// Each module's own way of raising a row.
const raisers: [string, string, (s: ReturnType<typeof shell>) => void][] = [
  ["a chat opened", "desktop.chat_opened", (s) => s.c.turns.noteChatOpened(SID, "list")],
  ["a brief changed", "desktop.brief_answered", (s) => answerChange(s.c.turns, SID, { sessionId: SID, source: "card", brief: null })],
  ["a brief skipped", "desktop.brief_answered", (s) => answerSkip(s.c.turns, SID, { sessionId: SID, source: "floor", brief: null }, () => {})],
  [
    "the new project dialog opened",
    "desktop.new_project_dialog_opened",
    (s) => {
      root = createRoot(host);
      act(() =>
        root!.render(<NewProjectDialog open idea="" sync={s.sync} report={(n, m) => void s.c.reportEvent(n, m)} onClose={() => {}} onCreated={() => {}} />),
      );
    },
  ],
];

describe.each([false, true])("unofficial %s", (unofficial) => {
  test.each(raisers)("%s", async (_name, eventName, raise) => {
    const s = shell(unofficial);
    raise(s);
    if (unofficial) {
      // Let every posted promise settle before looking for none.
      await act(async () => {
        for (let i = 0; i < 10; i++) await Promise.resolve();
      });
      expect(s.events()).toEqual([]);
    } else {
      await act(() => vi.waitFor(() => expect(s.events()).toContain(eventName), { timeout: scaled(2000) }));
    }
    s.c.dispose();
  });
});

// A module naming the usage command itself would skip the unofficial check.
test("only the controller names the usage command", () => {
  const src = join(__dirname, "..");
  const files: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) {
        if (name !== "generated") walk(path);
      } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) files.push(path);
    }
  };
  walk(src);
  const naming = files.filter((f) => readFileSync(f, "utf8").includes('"report_unsigned_desktop_event"')).map((f) => relative(src, f));
  expect(naming).toEqual(["shell/controller.ts"]);
});
