// @vitest-environment node
import { expect, test } from "vitest";
import { formatDay, parseTypedDay, parseTypedTime } from "./dateParse";

test.each([
  ["3rd March", "2026-03-03"],
  ["2026 mar 5", "2026-03-05"],
  ["5 mar 26", "2026-03-05"],
  ["feb 30", null],
  ["2026-1-9", "2026-01-09"],
  ["3/4/2027", "2027-03-04"],
  ["3/4", "2026-03-04"],
  ["2027.12.31", "2027-12-31"],
  ["ma 3", null],
  ["jun june 3", null],
  ["", "empty"],
])("day %j", (text, want) => {
  const r = parseTypedDay(text, 2026, "en-US");
  if (want === "empty") expect(r.kind).toBe("empty");
  else if (want === null) expect(r.kind).toBe("invalid");
  else expect(r).toEqual({ kind: "day", value: want });
});

test.each([
  ["12 pm", "12:00"],
  ["12 am", "00:00"],
  ["24:00", null],
  ["9:30", "09:30"],
  ["9.30p.m.", "21:30"],
  ["14h05", "14:05"],
  ["13 pm", null],
  ["7:60", null],
])("time %j", (text, want) => {
  expect(parseTypedTime(text)).toBe(want);
});

test("days read in the user's locale", () => {
  expect(formatDay("2026-01-10", "en-US")).toBe("Jan 10, 2026");
});
