// Public files the build writes beside the page: the two faces and their
// OFL texts, taken from npm's @fontsource packages, and the film grain of
// the video compositions, drawn here (seeded noise, so every build writes
// the same bytes).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { deflateSync } from "node:zlib";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);
const pkg = (name: string, file: string) => readFileSync(require.resolve(`${name}/package.json`).replace(/package\.json$/, file));

const FONTS: [string, string, string][] = [
  ["fonts/figtree-latin-wght-normal.woff2", "@fontsource-variable/figtree", "files/figtree-latin-wght-normal.woff2"],
  ["fonts/figtree-latin-ext-wght-normal.woff2", "@fontsource-variable/figtree", "files/figtree-latin-ext-wght-normal.woff2"],
  ["fonts/jetbrains-mono-regular.woff2", "@fontsource/jetbrains-mono", "files/jetbrains-mono-latin-400-normal.woff2"],
  ["fonts/Figtree-OFL.txt", "@fontsource-variable/figtree", "LICENSE"],
  ["fonts/JetBrainsMono-OFL.txt", "@fontsource/jetbrains-mono", "LICENSE"],
];

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// A grey, mostly transparent noise tile: each pixel a grey level and a
// low alpha, from a fixed linear congruential sequence.
export function grainPng(size = 256, seed = 0x2f6b1d): Buffer {
  let x = seed >>> 0;
  const next = () => {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    return x >>> 24;
  };
  const rows: Buffer[] = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 2);
    for (let i = 0; i < size; i++) {
      row[1 + i * 2] = next();
      row[2 + i * 2] = 10 + (next() % 28);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 4; // grey with alpha
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows), { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export function publicFiles(): Plugin {
  return {
    name: "zembrook-public-files",
    apply: "build",
    generateBundle() {
      for (const [fileName, name, file] of FONTS) this.emitFile({ type: "asset", fileName, source: pkg(name, file) });
      this.emitFile({ type: "asset", fileName: "video-studio/grain.png", source: grainPng() });
    },
  };
}
