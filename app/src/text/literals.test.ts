// @vitest-environment node
// Every word on screen comes from TEXT: components hold no text literals
// in their markup or in the attributes a person reads or hears.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";

const root = new URL("..", import.meta.url).pathname;

function components(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return components(path);
    return name.endsWith(".tsx") && !name.endsWith(".test.tsx") ? [path] : [];
  });
}

const JSX_TEXT = /(?<![=-])>\s*([^<>{}]*[A-Za-z][^<>{}]*?)\s*</g;
const READ_ATTRIBUTE = /\b(aria-label|title|placeholder|alt|label)="([^"]*[A-Za-z][^"]*)"/g;

test("components draw no words of their own", () => {
  const found: string[] = [];
  for (const file of components(root)) {
    // Type parameters and comparisons look like markup to a pattern; only
    // the returned markup matters, so strip comments and generic brackets.
    const text = readFileSync(file, "utf8").replace(/\/\*[\s\S]*?\*\/|\/\/.*$/gm, "");
    for (const m of text.matchAll(JSX_TEXT)) {
      const words = m[1].trim();
      if (/^[\w.]+(<|\||&|,|\s*=>)/.test(words) || /[;=(]/.test(words)) continue;
      found.push(`${file.slice(root.length)}: ${words}`);
    }
    for (const m of text.matchAll(READ_ATTRIBUTE)) found.push(`${file.slice(root.length)}: ${m[1]}="${m[2]}"`);
  }
  expect(found).toEqual([]);
});
