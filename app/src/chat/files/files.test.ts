// @vitest-environment node
import { expect, test } from "vitest";
import { changedSymbols, commitSubject, diffHunks, diffText, reviewMessage, DIFF_MAX_EDIT_LENGTH } from "./diff";
import { fileRevertFailure, groupByAuthor, hunkRevertFailure, readStepCount, turnRevertFailure } from "./words";
import { readChangedFiles, readFileVersions, readTurnChanges, type ChangedFile } from "../../ipc/contracts/turnFiles";
import { CommandError } from "../../ipc/errors";
import { continuedTitle, CHAT_TITLE_MAX_LENGTH } from "../../controller/chatReads";
import { isHandoffNote } from "../../controller/handoff";
import { TEXT } from "../../text/text";
import type { Message } from "../../ipc/contracts/snapshot";

// What a diff holds is tested apart from how long it may take.
const UNBOUNDED_TIME = 600_000;
const lines = (n: number, f: (i: number) => string) => Array.from({ length: n }, (_, i) => f(i)).join("\n") + "\n";

test("a diff of 2500 lines shows its first 2000 and counts the rest", () => {
  const hunks = diffHunks("", lines(2499, (i) => `line ${i}`), UNBOUNDED_TIME)!;
  const d = diffText(hunks);
  expect(d.lines.length).toBe(2000);
  expect(d.lines[0]).toBe("@@ -0,0 +1,2499 @@");
  expect(d.more).toBe(500);
});

test("hunks carry what a revert needs, without carriage returns or no-newline markers", () => {
  const before = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng";
  const after = "a\r\nb\r\nc\r\nD\r\ne\r\nf\r\ng\r\nh";
  const [h] = diffHunks(before, after)!;
  expect(h.header).toBe("@@ -1,7 +1,8 @@");
  expect(h.lines.some((l) => l.startsWith("\\") || l.endsWith("\r"))).toBe(false);
  expect(h.afterStart).toBe(1);
  expect(h.beforeLines).toEqual(["a", "b", "c", "d", "e", "f", "g"]);
  expect(h.afterLines).toEqual(["a", "b", "c", "D", "e", "f", "g", "h"]);
  // "g" loses its missing newline too, so it counts on both sides.
  expect([h.added, h.removed]).toEqual([3, 2]);
  // A deleted file: the new side has no lines, so its start is one less.
  expect(diffHunks("x\n", "")![0].header).toBe("@@ -1,1 +0,0 @@");
});

test("a diff past the edit bound is not computed", () => {
  const a = lines(DIFF_MAX_EDIT_LENGTH + 10, (i) => `a${i}`);
  const b = lines(DIFF_MAX_EDIT_LENGTH + 10, (i) => `b${i}`);
  expect(diffHunks(a, b)).toBeNull();
});

test("changed symbols are the functions a change lies in or names", () => {
  const before = "func jump():\n\tvelocity.y = 10\n\nfunc run():\n\tpass\n";
  const after = "func jump():\n\tvelocity.y = 20\n\nfunc run():\n\tpass\n\nfunc dash():\n\tpass\n";
  expect(changedSymbols(after, diffHunks(before, after)!).sort()).toEqual(["dash", "jump"]);
});

test.each([
  ["## Made the **player** jump\n\nMore.", "Made the player jump"],
  ["\n\n> 1. _Fixed_ the `enemy`", "Fixed the enemy"],
  ["- Added a double jump, a wall slide, a dash, coyote time and a jump buffer to the player controller", "Added a double jump, a wall slide, a dash, coyote time and a jump…"],
  ["", ""],
])("commit subject of %j", (reply, subject) => {
  expect(commitSubject(reply)).toBe(subject);
  expect(commitSubject(reply).length).toBeLessThanOrEqual(72);
});

test("review comments go as one message sorted by path, line and side", () => {
  const m = reviewMessage([
    { path: "b.gd", line: 2, side: "new", quoted: "x", text: "later" },
    { path: "a.gd", line: 9, side: "old", quoted: "gone", text: " keep this " },
    { path: "a.gd", line: 9, side: "new", quoted: "here", text: "first" },
  ]);
  expect(m).toBe(
    ["Review comments on the changes. Address each one:", "res://a.gd:9\n> here\nfirst", "res://a.gd:9 (removed line)\n> gone\nkeep this", "res://b.gd:2\n> x\nlater"].join("\n\n"),
  );
});

const file = (path: string, by: string[]): ChangedFile => ({ path, change: "modified", added: 1, removed: 0, now: "asLeft", revertible: true, by, over: [] });

test("files group by author only when more than one changed files", () => {
  expect(groupByAuthor([file("a", [""]), file("b", [])]).map((g) => [g.name, g.files.length])).toEqual([[null, 2]]);
  const groups = groupByAuthor([file("a", ["Scout"]), file("b", [""]), file("c", ["Artist"]), file("d", ["Scout"])]);
  expect(groups.map((g) => [g.name, g.files.map((f) => f.path)])).toEqual([
    ["Changed by the turn", ["b"]],
    ["Artist", ["c"]],
    ["Scout", ["a", "d"]],
  ]);
});

test("read steps count tools named with the word read since the last user message", () => {
  const act = (id: string, tool: string): Message => ({ id, role: "assistant", content: `ZEMBROOK_ACTION:${JSON.stringify({ callId: id, tool, status: "done" })}` }) as Message;
  const msgs = [act("0", "Read"), { id: "u", role: "user", content: "hi" } as Message, act("1", "Read"), act("2", "mcp__zembrook__read_scene"), act("3", "Thread"), act("4", "ReadFile"), { id: "r", role: "assistant", content: "ok" } as Message];
  expect(readStepCount(msgs, "r")).toBe(3);
});

test.each<[unknown, string]>([
  ["turn_undo_turn_running", TEXT.director.files.fileErrors.turn_undo_turn_running],
  ["turn_file_not_kept: too big", "That version was too large to have been kept, so it cannot be put back."],
  ["turn_file_already_reverted", "This file is back to its version from before that turn already."],
  ["disk_full: no space", "That didn't work: disk_full: no space"],
])("file revert failure %s", (text, words) => {
  expect(fileRevertFailure(new CommandError("revert_turn_file", text as string))).toBe(words);
});

test("hunk and turn revert failures have their own words", () => {
  expect(hunkRevertFailure(new CommandError("x", "turn_file_hunk_moved"))).toMatch(/isn't in the file as it stands/);
  expect(hunkRevertFailure(new CommandError("x", "turn_undo_turn_running"))).toBe("Wait for the turn to finish, then revert.");
  expect(turnRevertFailure(new CommandError("x", "turn_undo_turn_running"), true)).toBe("Wait for the turn to finish, then redo it.");
  expect(turnRevertFailure(new CommandError("x", "turn_redo_nothing_reverted"), true)).toBe("There is nothing to redo: a turn has run since the undo.");
});

test("turn file answers: bad entries skipped, bad answers refused", () => {
  expect(readTurnChanges({ turns: [{ turn: "t1", files: 2, added: 3 }, { turn: "", files: 1 }, { turn: "t2" }], lastEnded: "stopped" })).toEqual({
    turns: [{ turn: "t1", files: 2, added: 3, removed: null, messageId: null, reverted: false }],
    lastEnded: "stopped",
  });
  expect(() => readTurnChanges({})).toThrow("chat_turn_changes_contract_invalid");
  const files = readChangedFiles([{ path: "a.gd", change: "modified", now: "asLeft", revertible: true, by: [""], over: [] }, { path: "b", change: "renamed", now: "asLeft" }, { path: "c", change: "added", now: "later" }]);
  expect(files.map((f) => f.path)).toEqual(["a.gd"]);
  expect(readFileVersions("nope").unreadable).toBe("notKept");
  expect(readFileVersions({ before: null, after: null, unreadable: ["binary"] }).unreadable).toBe("binary");
  expect(readFileVersions({ before: "a", after: "b" })).toEqual({ before: "a", after: "b", unreadable: null });
});

test("the continued chat's title stays within the title limit", () => {
  const words = TEXT.director.handoff.title;
  expect(continuedTitle("Star Hopper", words)).toBe("Star Hopper (continued)");
  const long = continuedTitle("x".repeat(CHAT_TITLE_MAX_LENGTH), words);
  expect(Array.from(long).length).toBe(CHAT_TITLE_MAX_LENGTH);
  expect(long.endsWith(" (continued)")).toBe(true);
});

test.each([
  ["HANDOFF.md", true],
  ["docs/handoff.MD", true],
  ["HANDOFF.md.bak", false],
  ["NOT_HANDOFF.md", false],
])("hand-off note %s", (path, yes) => {
  expect(isHandoffNote(path)).toBe(yes);
});
