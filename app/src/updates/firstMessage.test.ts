import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { FIRST_MESSAGE_DAY_MS, FIRST_MESSAGE_KEY, markFirstMessage, readFirstMessage, updatePromptsShow, watchFirstMessage } from "./firstMessage";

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

afterEach(() => {
  vi.useRealTimers();
});

test("readers hear this page's writes, another page's, and the end of the day", () => {
  vi.useFakeTimers({ now: 10_000 });
  const heard = vi.fn();
  const stop = watchFirstMessage(heard);
  markFirstMessage("armed", Date.now());
  expect(heard).toHaveBeenCalledTimes(1);
  window.dispatchEvent(new StorageEvent("storage", { key: "another.key" }));
  expect(heard).toHaveBeenCalledTimes(1);
  window.dispatchEvent(new StorageEvent("storage", { key: FIRST_MESSAGE_KEY }));
  expect(heard).toHaveBeenCalledTimes(2);
  vi.advanceTimersByTime(FIRST_MESSAGE_DAY_MS + 999);
  expect(heard).toHaveBeenCalledTimes(2);
  vi.advanceTimersByTime(1);
  expect(heard).toHaveBeenCalledTimes(3);
  expect(updatePromptsShow(Date.now(), false)).toBe(true);
  stop();
  expect(vi.getTimerCount()).toBe(0);
  markFirstMessage("sent", Date.now());
  expect(heard).toHaveBeenCalledTimes(3);
});
