// A 200 KB reply with tables, lists and 20 code blocks: drawn to static
// markup by DesktopLocalMarkdown, beside the bare parse of the same text.
// The draw should stay within 3x of the parse. Run by `make bench` from app/
// (`npm run bench`); vitest comes through the page's sources, which resolve
// the page's packages.
import { bareParse, bench, describe, drawToStaticMarkup, largeReply } from "../app/src/markdown/benchSupport";

const reply = largeReply(200 * 1024, 20);

describe("200 KB reply", () => {
  bench("bare parse (mdast-util-from-markdown + GFM)", () => {
    bareParse(reply);
  }, { time: 3000 });
  bench("DesktopLocalMarkdown to static markup", () => {
    drawToStaticMarkup(reply);
  }, { time: 3000 });
});
