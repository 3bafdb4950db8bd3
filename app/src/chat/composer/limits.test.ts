// @vitest-environment node
import { expect, test } from "vitest";
import { isOverSendCap, kilobytes, tokenLabel, utf8Bytes } from "./limits";
import { TEXT } from "../../text/text";

test.each([
  [0, "0"],
  [999, "999"],
  [1500, "2K"],
  [1499, "1K"],
  [12_345, "12K"],
  [999_499, "999K"],
  [999_500, "1M"],
  [1_000_000, "1M"],
  [1_250_000, "1.3M"],
  [9_940_000, "9.9M"],
  [9_960_000, "10M"],
  [200_000_000, "200M"],
])("token label of %i", (n, label) => {
  expect(tokenLabel(n)).toBe(label);
});

test.each([
  [1023, "1023 B"],
  [1024, "1 KB"],
  [5 * 1048576 + 104858, "5.1 MB"],
  [12 * 1048576, "12 MB"],
])("attachment size %i keeps its own words", (n, words) => {
  expect(TEXT.director.composer.size(n)).toBe(words);
});

test("the send cap counts UTF-8 bytes after trimming", () => {
  const euro = "€".repeat(6667); // 3 bytes each: 20001
  expect(utf8Bytes(euro)).toBe(20001);
  expect(isOverSendCap(euro)).toBe(true);
  expect(isOverSendCap(`  ${"a".repeat(20000)}  `)).toBe(false);
  expect(kilobytes(20001)).toBe("20.0");
});
