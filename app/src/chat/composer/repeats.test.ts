// @vitest-environment node
import { expect, test } from "vitest";
import { repeatedUserMessages } from "./repeats";

const u = (key: string, text: string) => ({ kind: "user", key, text });
const a = (key: string) => ({ kind: "agent", key, text: "ok" });

test.each([
  ["a resend after a reply", [u("1", "Make it red"), a("2"), u("3", " Make it red\n")], ["3"]],
  ["three in a row", [u("1", "go"), u("2", "go"), u("3", "go")], ["2", "3"]],
  ["different words", [u("1", "Make it red"), a("2"), u("3", "Make it blue")], []],
  ["an earlier message, not the previous one", [u("1", "x"), u("2", "y"), u("3", "x")], []],
  ["empty texts (attachments alone)", [u("1", ""), u("2", "")], []],
])("%s", (_, items, want) => {
  expect([...repeatedUserMessages(items)]).toEqual(want);
});
