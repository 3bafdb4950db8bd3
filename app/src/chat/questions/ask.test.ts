import { expect, test } from "vitest";
import { firstShowing } from "./ask";

const memory = () => {
  const m = new Map<string, string>();
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), m };
};

test("a question card is first shown once per chat and item in a page session", () => {
  const s = memory();
  expect(firstShowing("local:chat_a", "m-7", s)).toBe(true);
  expect(firstShowing("local:chat_a", "m-7", s)).toBe(false);
  expect(firstShowing("local:chat_a", "m-9", s)).toBe(true);
  expect(firstShowing("local:chat_b", "m-7", s)).toBe(true);
  expect([...s.m.keys()]).toContain("zembrook.ask-shown:local:chat_a:m-7");
});

test("a store that refuses still lets the showing be reported", () => {
  const refusing = {
    getItem: () => {
      throw new Error("denied");
    },
    setItem: () => {
      throw new Error("denied");
    },
  };
  expect(firstShowing("local:chat_a", "m-7", refusing)).toBe(true);
  expect(firstShowing("local:chat_a", "m-7", null)).toBe(true);
});
