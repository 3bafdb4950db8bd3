import { beforeEach, expect, test } from "vitest";
import { readEditorClosed } from "../ipc/contracts/editorClosed";
import { editorClosedStep, handDraftToEditor, takePendingDraft } from "./editorClosed";
import { readDraft, writeDraft } from "./chatStorage";

const notice = (fields: Record<string, unknown>) => readEditorClosed({ chatId: "chat_1", exitCode: 0, terminatedByApp: false, turnRunning: false, ...fields })!;

test.each([
  ["an uninstall goes home and drops the request", { uninstall: true, turnRunning: true }, { do: "home", reset: true }],
  ["closed with the window showing changes nothing", { windowVisible: true, turnRunning: true }, { do: "nothing" }],
  ["a running turn opens its chat here", { turnRunning: true }, { do: "open", sessionId: "local:chat_1", takeDraft: false, handedBack: false }],
  ["a cancelled turn too", { cancelled: true }, { do: "open", sessionId: "local:chat_1", takeDraft: false, handedBack: false }],
  ["back as a chat, window showing: opened with its draft", { asChat: true, windowVisible: true }, { do: "open", sessionId: "local:chat_1", takeDraft: true, handedBack: false }],
  ["a finished build handed back", { handedBack: { nextSteps: [], playWhenDone: true, played: false } }, { do: "open", sessionId: "local:chat_1", takeDraft: false, handedBack: true }],
  ["a hand-back closed by a switch is no hand-back", { handedBack: {}, closedBy: "switch" }, { do: "home", reset: false }],
  ["a plain close goes home", {}, { do: "home", reset: false }],
  ["a turn without a chat goes home", { turnRunning: true, chatId: "" }, { do: "home", reset: false }],
  ["flags not exactly true count as false", { turnRunning: "yes", asChat: 1, uninstall: "true" }, { do: "home", reset: false }],
])("%s", (_n, fields, step) => {
  expect(editorClosedStep(notice(fields))).toEqual(step);
});

test("a payload that is no record is dropped; an unknown closer reads as none", () => {
  expect(readEditorClosed("closed")).toBeNull();
  expect(notice({ closedBy: "aliens" }).closedBy).toBeNull();
});

beforeEach(() => localStorage.clear());

test("the pending draft: handed trimmed and within 20000 bytes; taken into the chat's draft, once", async () => {
  const calls: [string, unknown][] = [];
  let pending: unknown = "  fix the jump  ";
  const invoke = (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command === "take_pending_composer_draft") {
      const v = pending;
      pending = null;
      return Promise.resolve(v);
    }
    return Promise.resolve(null);
  };
  await handDraftToEditor(invoke, "chat_1", "  make it red ");
  await handDraftToEditor(invoke, "chat_1", "   ");
  await handDraftToEditor(invoke, "chat_1", "é".repeat(10001));
  expect(calls).toEqual([["set_pending_composer_draft", { chatId: "chat_1", draft: "make it red" }]]);
  writeDraft("local:chat_1", "already typed");
  expect(await takePendingDraft(invoke, "local:chat_1")).toBe("fix the jump");
  expect(await takePendingDraft(invoke, "local:chat_1")).toBeNull();
  expect(readDraft("local:chat_1")).toBe("already typed\nfix the jump");
  pending = { draft: "x" };
  expect(await takePendingDraft(invoke, "local:chat_1")).toBeNull();
  expect(calls.at(-1)).toEqual(["take_pending_composer_draft", { chatId: "chat_1" }]);
});
