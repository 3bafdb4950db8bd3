import { beforeEach, expect, test } from "vitest";
import { FIRST_MESSAGE_KEY, markFirstMessage, readFirstMessage, updatePromptsShow } from "./firstMessage";

beforeEach(() => localStorage.clear());

test("a fresh install offers no update until its first turn ends, for at most a day", () => {
  expect(readFirstMessage(1000)).toEqual({ sent: true, turnEnded: true });
  markFirstMessage("armed", 1000);
  expect(updatePromptsShow(2000, false)).toBe(false);
  expect(updatePromptsShow(2000, true)).toBe(true);
  markFirstMessage("sent", 3000);
  expect(readFirstMessage(3000)).toEqual({ sent: true, turnEnded: false });
  markFirstMessage("armed", 4000);
  expect((JSON.parse(localStorage.getItem(FIRST_MESSAGE_KEY)!) as { armedAt: number }).armedAt).toBe(1000);
  expect(updatePromptsShow(1000 + 86_400_000, false)).toBe(true);
  markFirstMessage("turnEnded", 5000);
  expect(updatePromptsShow(5000, false)).toBe(true);
});

test.each([["{broken"], [JSON.stringify({ armedAt: -1 })], [JSON.stringify({ armedAt: "x" })], [JSON.stringify([1])]])("a malformed record reads as none: %s", (text) => {
  localStorage.setItem(FIRST_MESSAGE_KEY, text);
  expect(readFirstMessage(1)).toEqual({ sent: true, turnEnded: true });
});
