// @vitest-environment node
// The icons the build draws: real PNGs of their stated size, neither blank
// nor filled, the same bytes on every build.
import { inflateSync } from "node:zlib";
import { expect, test } from "vitest";
import { ICON_FILES, iconPng } from "../../build-support/publicFiles";

function readPng(png: Buffer) {
  expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  const size = png.readUInt32BE(16);
  expect(png.readUInt32BE(20)).toBe(size);
  const idatLength = png.readUInt32BE(33);
  const raw = inflateSync(png.subarray(41, 41 + idatLength));
  expect(raw.length).toBe(size * (1 + size * 2));
  let covered = 0;
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) if (raw[y * (1 + size * 2) + 2 + x * 2] > 0) covered++;
  return { size, share: covered / (size * size) };
}

test.each(ICON_FILES)("%s", (fileName, shape, size, mask) => {
  const png = iconPng(shape, size, mask);
  const { size: drawn, share } = readPng(png);
  expect(drawn).toBe(size);
  expect(share).toBeGreaterThan(0.03);
  expect(share).toBeLessThan(0.6);
  expect(iconPng(shape, size, mask).equals(png)).toBe(true);
  expect(fileName).toMatch(/^assets\/(router|navigation)\/[a-z_-]+(@[234]x)?\.png$/);
});
