// @vitest-environment node
import { expect, test } from "vitest";
import { readPickedAssetFile } from "./assets";
import { errorCode } from "../../ipc/errors";

const SHA = "a".repeat(64);
const item = (over: Record<string, unknown> = {}, ref: Record<string, unknown> = {}) => ({
  reference: { source: "computer", referenceId: `asset_${SHA}`, sha256: SHA, grantId: "grant-1", ...ref },
  displayName: "sprite.png",
  displayPath: "/home/me/sprite.png",
  byteLength: 10,
  availability: "available",
  unavailableReason: null,
  previewAvailable: true,
  context: null,
  ...over,
});

test("a closed dialog picks nothing; a computer file becomes an asset", () => {
  expect(readPickedAssetFile(null)).toBeNull();
  expect(readPickedAssetFile(item())).toMatchObject({ displayName: "sprite.png", available: true, reference: { grantId: "grant-1" } });
  expect(readPickedAssetFile(item({ availability: "missing", unavailableReason: "The file is gone." }))).toMatchObject({ available: false, unavailableReason: "The file is gone." });
});

test.each([
  ["undefined", undefined],
  ["a path", "/home/me/sprite.png"],
  ["a library asset", item({}, { source: "library", grantId: undefined })],
  ["a computer asset without its grant", item({}, { grantId: "" })],
  ["an id not made of its hash", item({}, { referenceId: "asset_x" })],
  ["no name", item({ displayName: "" })],
  ["an unknown availability", item({ availability: "gone" })],
])("refuses %s whole", (_n, v) => {
  let code: string | null = null;
  try {
    readPickedAssetFile(v);
  } catch (e) {
    code = errorCode(e);
  }
  expect(code).toBe("director_asset_pick_contract_invalid");
});
