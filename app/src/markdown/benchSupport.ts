// What the Markdown benchmark (bench/web_markdown.bench.ts) measures, kept
// inside the page's sources so it resolves the page's own packages.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
import { DesktopLocalMarkdown } from "./DesktopLocalMarkdown";

export { bench, describe } from "vitest";

export function bareParse(text: string): unknown {
  return fromMarkdown(text, { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] });
}

export function drawToStaticMarkup(text: string): string {
  return renderToStaticMarkup(createElement(DesktopLocalMarkdown, { markdown: text }));
}

const CODE = [
  "extends CharacterBody2D",
  "@export var speed := 240.0 # pixels per second",
  "func _physics_process(delta: float) -> void:",
  '\tvar dir := Input.get_vector("left", "right", "up", "down")',
  "\tvelocity = dir * speed",
  "\tmove_and_slide()",
].join("\n");

// A reply of about `bytes` bytes with `codeBlocks` GDScript blocks spread
// through prose, lists and tables.
export function largeReply(bytes: number, codeBlocks: number): string {
  const parts: string[] = [];
  let size = 0;
  let i = 0;
  while (size < bytes) {
    const section = [
      `## Step ${i + 1}: the **player** and \`res://scenes/player_${i}.tscn\``,
      `I changed [the movement](https://docs.godotengine.org/en/stable/) so the player _keeps_ momentum; see res://player.gd:${i + 1}.`,
      "- Added a dash\n- Tuned ~~friction~~ acceleration\n  - nested detail\n1. first\n2. second\n- [x] tested",
      "| Setting | Before | After |\n|---|---:|---:|\n| speed | 200 px | 240 px |\n| jump | 1,200 ms | 900 ms |",
      i < codeBlocks ? "```gdscript player.gd\n" + CODE + "\n```" : "> A note on why this matters for the feel of the game.",
    ].join("\n\n");
    parts.push(section);
    size += section.length + 2;
    i++;
  }
  // Spread the code blocks: the first `codeBlocks` sections carry one each,
  // so interleave them through the reply.
  const withCode = parts.slice(0, codeBlocks);
  const rest = parts.slice(codeBlocks);
  const out: string[] = [];
  const step = Math.max(1, Math.floor(rest.length / Math.max(1, codeBlocks)));
  for (let k = 0; k < rest.length; k++) {
    if (k % step === 0 && withCode.length) out.push(withCode.shift()!);
    out.push(rest[k]);
  }
  out.push(...withCode);
  return out.join("\n\n");
}
