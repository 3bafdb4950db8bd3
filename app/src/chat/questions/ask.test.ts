import { expect, test } from "vitest";
import { composeAnswers, firstShowing, turnQuestionPage, typedChoice, withTypedAnswer, type AskLine } from "./ask";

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

const two: AskLine = {
  requestId: 1,
  questions: [
    { key: "size", question: "How big?", header: null, detail: null, options: [{ label: "Small (recommended)", description: "" }, { label: "Large", description: "" }] },
    { key: "name", question: "Its name?", header: null, detail: null, options: [] },
  ],
};

test("typing switches the current question to its own answer, and the text stays with it across pages", () => {
  const start = [{ option: 1 }, { own: "" }];
  const typed = typedChoice(start, 0, "Huge");
  expect(typed).toEqual([{ own: "Huge" }, { own: "" }]);
  expect(typedChoice(start, 0, "   ")).toBeNull();
  const forward = turnQuestionPage(typed!, 0, 1, "Huge");
  expect(forward.text).toBe("");
  const back = turnQuestionPage(forward.choices, 1, 0, "Bob");
  expect(back.text).toBe("Huge");
  expect(composeAnswers(two, withTypedAnswer(back.choices, 0, back.text))).toEqual({ size: "Huge", name: "Bob" });
});

test.each([
  ["an option", [{ option: 1 }, { own: "Bob" }], { size: "Large", name: "Bob" }],
  ["an own answer left empty falls back to the first option's label", [{ own: " " }, { own: "Bob" }], { size: "Small", name: "Bob" }],
  ["no options and nothing typed", [{ option: 0 }, { own: "" }], { size: "Small", name: "Use your recommendation." }],
])("composed answers: %s", (_name, choices, want) => {
  expect(composeAnswers(two, choices)).toEqual(want);
});
