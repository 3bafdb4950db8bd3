// Splits a reply into blocks that render on their own, so a growing reply
// re-renders only its last block. Fenced code stays one block.
const FENCE = /^\s*(```|~~~)/;

export function splitMarkdownBlocks(text: string): string[] {
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: string | null = null;
  const flush = () => {
    if (current.length) blocks.push(current.join("\n"));
    current = [];
  };
  for (const line of text.split("\n")) {
    const m = FENCE.exec(line);
    if (m) {
      fence = fence === null ? m[1] : null;
      current.push(line);
      continue;
    }
    if (fence === null && line.trim() === "") {
      flush();
      continue;
    }
    current.push(line);
  }
  flush();
  return blocks;
}
