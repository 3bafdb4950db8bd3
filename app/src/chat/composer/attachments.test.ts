import { expect, test } from "vitest";
import { LocalSync } from "../../ipc/localSync";
import type { Invoke } from "../../ipc/core";
import { PASTE_READ_MAX_BYTES, PREVIEW_MAX_CHARS, readAttachmentPreview, readAttachments, stagePastedFiles, stageText } from "./attachments";
import { slashMatches } from "./slash";

const staged = (name: string) => [{ path: `/staged/${name}`, kind: "image", displayName: name, byteLength: 3 }];

function host() {
  const calls: [string, unknown][] = [];
  const invoke = ((cmd: string, args?: unknown) => {
    calls.push([cmd, args]);
    return Promise.resolve(cmd === "paste_director_attachments" ? staged("clip.png") : staged("pasted.png"));
  }) as unknown as Invoke;
  return { calls, sync: new LocalSync({ invoke }) };
}

// A blob that reports a size without holding the bytes.
const sized = (size: number) => Object.defineProperty<Blob>(new Blob(["x"]), "size", { value: size });

test("a pasted file is read and staged in the page up to 32 MiB", async () => {
  const h = host();
  const list = await stagePastedFiles(h.sync, [new Blob(["abc"], { type: "image/png" })]);
  expect(list.map((a) => a.displayName)).toEqual(["pasted.png"]);
  expect(h.calls).toEqual([["stage_pasted_attachment", { data: "YWJj" }]]);
});

test("past 32 MiB the page reads nothing and the program reads the clipboard", async () => {
  const h = host();
  const list = await stagePastedFiles(h.sync, [new Blob(["a"]), sized(PASTE_READ_MAX_BYTES + 1)]);
  expect(list.map((a) => a.displayName)).toEqual(["clip.png"]);
  expect(h.calls).toEqual([["paste_director_attachments", undefined]]);
});

test("empty pastes and blank text are refused before any call", async () => {
  const h = host();
  await expect(stagePastedFiles(h.sync, [new Blob([])])).rejects.toThrow("director_attachment_unreadable");
  await expect(stageText(h.sync, "  \n")).rejects.toThrow("director_attachment_unreadable");
  expect(h.calls).toEqual([]);
});

test.each<[unknown]>([[null], [[{ path: "", kind: "image", displayName: "a", byteLength: 1 }]], [[{ path: "/a", kind: "video", displayName: "a", byteLength: 1 }]], [[{ path: "/a", kind: "text", displayName: "a", byteLength: -1 }]]])(
  "a staged answer %j is refused",
  (v) => {
    expect(() => readAttachments(v)).toThrow("picked_attachments_contract_invalid");
  },
);

test.each([
  ["", ["model", "compact", "undo", "review"]],
  ["re", ["review"]],
  ["o", ["model", "compact", "undo"]],
  ["zz", []],
])("slash commands for %j", (w, names) => {
  expect(slashMatches(w)).toEqual(names);
});

test.each<[unknown, boolean]>([
  ["data:image/png;base64,iVBORw0KGgo=", true],
  [null, false],
  ["data:image/svg+xml;base64,PHN2Zz4=", false],
  ["https://example.test/a.png", false],
  ["javascript:alert(1)", false],
  ['data:image/png;base64,iVBO"><script>', false],
  [`data:image/png;base64,${"A".repeat(PREVIEW_MAX_CHARS)}`, false],
  [{ dataUrl: "data:image/png;base64,iVBO" }, false],
])("a picture preview answer %#: shown %s", (v, shown) => {
  expect(readAttachmentPreview(v)).toBe(shown ? v : null);
});
