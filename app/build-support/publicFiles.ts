// Public files the build writes beside the page: the two faces and their
// OFL texts, taken from npm's @fontsource packages, the film grain of the
// video compositions and the small router and navigation icons, drawn here
// (seeded noise and fixed shapes, so every build writes the same bytes).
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
  return greyAlphaPng(size, rows);
}

// A square 8-bit grey-with-alpha PNG of filtered rows (filter byte first).
function greyAlphaPng(size: number, rows: Buffer[]): Buffer {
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

// Small line icons of our own, drawn here in a 24-unit square: segments,
// rings and discs, four-by-four supersampled. Grey with alpha, except a
// mask, which is white.
type Shape = { seg: [number, number, number, number]; w: number } | { ring: [number, number, number]; w: number } | { disc: [number, number, number] };

const path = (w: number, ...pts: number[]): Shape[] => {
  const out: Shape[] = [];
  for (let i = 0; i + 3 < pts.length; i += 2) out.push({ seg: [pts[i], pts[i + 1], pts[i + 2], pts[i + 3]], w });
  return out;
};

const box = (x: number, y: number, w: number, h: number, t = 1.6) => path(t, x, y, x + w, y, x + w, y + h, x, y + h, x, y);

const ICON_SHAPES: Record<string, Shape[]> = {
  back: path(2, 15, 5, 8, 12, 15, 19),
  forward: path(2, 9, 5, 16, 12, 9, 19),
  close: [...path(2, 6, 6, 18, 18), ...path(2, 18, 6, 6, 18)],
  clear: [{ ring: [12, 12, 9], w: 1.8 }, ...path(1.8, 9, 9, 15, 15), ...path(1.8, 15, 9, 9, 15)],
  search: [{ ring: [10, 10, 6], w: 2 }, ...path(2.4, 14.5, 14.5, 20, 20)],
  arrowDown: [...path(2, 12, 5, 12, 19), ...path(2, 6, 13, 12, 19, 18, 13)],
  error: [{ ring: [12, 12, 9], w: 1.8 }, ...path(2, 12, 7, 12, 13), { disc: [12, 16.5, 1.3] }],
  file: [...path(1.6, 6, 3, 14, 3, 19, 8, 19, 21, 6, 21, 6, 3), ...path(1.6, 14, 3, 14, 8, 19, 8)],
  pkg: [...box(4, 8, 16, 12), ...path(1.6, 4, 8, 7, 3, 17, 3, 20, 8), ...path(1.6, 12, 3, 12, 8)],
  sitemap: [...box(9, 3, 6, 5, 1.4), ...box(3, 16, 5, 5, 1.4), ...box(9.5, 16, 5, 5, 1.4), ...box(16, 16, 5, 5, 1.4), ...path(1.4, 12, 8, 12, 16), ...path(1.4, 5.5, 16, 5.5, 12, 18.5, 12, 18.5, 16)],
  unmatched: [{ ring: [12, 12, 9], w: 1.4 }, ...path(1.4, 6, 18, 18, 6)],
};

function coverage(shapes: Shape[], x: number, y: number): boolean {
  for (const s of shapes) {
    if ("seg" in s) {
      const [x1, y1, x2, y2] = s.seg;
      const dx = x2 - x1;
      const dy = y2 - y1;
      const t = Math.max(0, Math.min(1, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy || 1)));
      if (Math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= s.w / 2) return true;
    } else if ("ring" in s) {
      const [cx, cy, r] = s.ring;
      if (Math.abs(Math.hypot(x - cx, y - cy) - r) <= s.w / 2) return true;
    } else if (Math.hypot(x - s.disc[0], y - s.disc[1]) <= s.disc[2]) return true;
  }
  return false;
}

export function iconPng(shape: keyof typeof ICON_SHAPES, size: number, mask = false): Buffer {
  const shapes = ICON_SHAPES[shape];
  const scale = 24 / size;
  const rows: Buffer[] = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 2);
    for (let x = 0; x < size; x++) {
      let hits = 0;
      for (let sy = 0; sy < 4; sy++) for (let sx = 0; sx < 4; sx++) if (coverage(shapes, (x + (sx + 0.5) / 4) * scale, (y + (sy + 0.5) / 4) * scale)) hits++;
      row[1 + x * 2] = mask ? 255 : 0x3c;
      row[2 + x * 2] = Math.round((hits / 16) * 255);
    }
    rows.push(row);
  }
  return greyAlphaPng(size, rows);
}

// The router's and the navigation's icons, served under /assets/ with the
// usual @2x, @3x and @4x densities where a control draws them sharp.
export const ICON_FILES: [string, keyof typeof ICON_SHAPES, number, boolean][] = [
  ["assets/navigation/back-icon-mask.png", "back", 24, true],
  ["assets/navigation/back-icon.png", "back", 24, false],
  ...[1, 2, 3, 4].flatMap((d): [string, keyof typeof ICON_SHAPES, number, boolean][] => [
    [`assets/navigation/clear-icon${d === 1 ? "" : `@${d}x`}.png`, "clear", 24 * d, false],
    [`assets/navigation/close-icon${d === 1 ? "" : `@${d}x`}.png`, "close", 24 * d, false],
  ]),
  ["assets/navigation/search-icon.png", "search", 24, false],
  ["assets/router/arrow_down.png", "arrowDown", 24, false],
  ["assets/router/error.png", "error", 24, false],
  ["assets/router/file.png", "file", 24, false],
  ["assets/router/forward.png", "forward", 24, false],
  ["assets/router/pkg.png", "pkg", 24, false],
  ["assets/router/sitemap.png", "sitemap", 24, false],
  ["assets/router/unmatched.png", "unmatched", 96, false],
];

export function publicFiles(): Plugin {
  return {
    name: "zembrook-public-files",
    apply: "build",
    generateBundle() {
      for (const [fileName, name, file] of FONTS) this.emitFile({ type: "asset", fileName, source: pkg(name, file) });
      this.emitFile({ type: "asset", fileName: "video-studio/grain.png", source: grainPng() });
      for (const [fileName, shape, size, mask] of ICON_FILES) this.emitFile({ type: "asset", fileName, source: iconPng(shape, size, mask) });
    },
  };
}
