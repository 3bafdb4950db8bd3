import { afterEach, expect, test } from "vitest";
import { installHostChrome } from "./chrome";

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
});

test.each([
  [{ key: "o", ctrlKey: true }],
  [{ key: "f", ctrlKey: true }],
  [{ key: "P", ctrlKey: true, shiftKey: true }],
  [{ key: "R", ctrlKey: true, shiftKey: true }],
  [{ key: "F5" }],
])("the browser's action for %j is blocked and the page still hears it", (init) => {
  stop = installHostChrome(window, { browserTab: false, channel: () => null });
  const heard: boolean[] = [];
  const onKey = (e: KeyboardEvent) => heard.push(e.defaultPrevented);
  window.addEventListener("keydown", onKey);
  document.body.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }));
  window.removeEventListener("keydown", onKey);
  expect(heard).toEqual([true]);
});

test("a key that goes to the editor stops there", () => {
  const sent: unknown[] = [];
  stop = installHostChrome(window, { browserTab: false, channel: () => ({ send: (m) => sent.push(m) }) });
  const heard: string[] = [];
  const onKey = (e: KeyboardEvent) => heard.push(e.key);
  window.addEventListener("keydown", onKey);
  document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "F5", bubbles: true, cancelable: true }));
  window.removeEventListener("keydown", onKey);
  expect(heard).toEqual([]);
  expect(sent).toHaveLength(1);
});
