// @vitest-environment node
import { describe, expect, it } from "vitest";
import { TITLE_LABELS_MIN_WIDTH, titleLabelsFold } from "./titleBar";

describe("titleLabelsFold", () => {
  it.each([
    [0, false], // not measured yet
    [320, true],
    [TITLE_LABELS_MIN_WIDTH - 1, true],
    [TITLE_LABELS_MIN_WIDTH, false],
    [1600, false],
  ])("a bar %i px wide folds: %s", (width, folds) => {
    expect(titleLabelsFold(width)).toBe(folds);
  });
});
