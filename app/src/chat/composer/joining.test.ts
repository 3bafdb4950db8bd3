import { beforeEach, expect, test } from "vitest";
import { MessageQueues, deliveredJoining } from "./queue";

const KEY = "zembrook.desktop.queued-sends.v1";
const action = (v: Record<string, unknown>) => `ZEMBROOK_ACTION:${JSON.stringify({ tool: "creator_message", status: "done", callId: "turn.a", ...v })}`;

beforeEach(() => localStorage.clear());

test.each([
  ["a done step under the message's call id", action({}), ["a"]],
  ["the tool named with a prefix", action({ tool: "functions.creator_message" }), ["a"]],
  ["still running", action({ status: "running" }), []],
  ["failed", action({ status: "failed" }), []],
  ["inside a helper agent", action({ parentCallId: "call_9" }), []],
  ["another tool", action({ tool: "write_file" }), []],
  ["another message's id", action({ callId: "turn.b" }), []],
  ["without the turn prefix", action({ callId: "a" }), []],
  ["plain text naming it", "turn.a creator_message", []],
  ["broken JSON", "ZEMBROOK_ACTION:{", []],
])("delivered when %s", (_name, content, ids) => {
  expect(deliveredJoining([{ id: "m1", content }], [{ id: "a" }])).toEqual(ids);
});

test("joining moves a message out of the queue, is stored, and comes back first in its order", () => {
  const q = new MessageQueues();
  for (const t of ["one", "two", "three"]) q.add("s", { text: t, attachments: [], assets: [] });
  const [one, two] = q.get("s").messages;
  q.join("s", { id: two.id });
  const typed = q.join("s", { text: "typed" })!;
  expect(q.get("s").messages.map((m) => m.message.text)).toEqual(["one", "three"]);
  expect(q.get("s").joining.map((m) => m.message.text)).toEqual(["two", "typed"]);
  const stored = JSON.parse(localStorage.getItem(KEY)!) as Record<string, { joining: { id: string }[] }>;
  expect(stored.s.joining.map((j) => j.id)).toEqual([two.id, typed.id]);
  // Delivered ones leave for good; the rest go back to the front.
  q.delivered("s", [typed.id]);
  q.unjoin("s");
  expect(q.get("s").messages.map((m) => m.message.text)).toEqual(["two", "one", "three"]);
  expect(q.get("s").joining).toEqual([]);
  expect(q.join("s", { id: "queued-missing" })).toBeNull();
  expect(q.get("s").messages[1].id).toBe(one.id);
});

test("a reload keeps joining messages and drops malformed ones; a queue of only joining is not lost", () => {
  localStorage.setItem(KEY, JSON.stringify({ s: { messages: [], joining: [{ id: "queued-x-1", message: { text: "hi", attachments: [], assets: [] } }, { id: 4 }, null] } }));
  const q = new MessageQueues();
  expect(q.get("s").joining.map((j) => [j.id, j.message.text])).toEqual([["queued-x-1", "hi"]]);
  q.delivered("s", ["queued-x-1"]);
  expect(localStorage.getItem(KEY)).toBeNull();
});
