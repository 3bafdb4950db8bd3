import { expect, test } from "vitest";
import { LocalSync } from "../../ipc/localSync";
import type { Invoke } from "../../ipc/core";
import { dropPaths, mergeAttachments, readDroppedFiles, stageDropped, type Attachment } from "./attachments";
import { addAsset, atQuery, readAssetSearch, searchAssets, withoutAtQuery, type AssetChip } from "./assets";
import { outgoing } from "./queue";
import { pastedMarkdown } from "../transcript/UserText";

const file = (n: number): Attachment => ({ path: `/staged/${n}.txt`, kind: "text", displayName: `${n}.txt`, byteLength: 10 });
const SHA = "a".repeat(64);
const ref = { source: "project", referenceId: `asset_${SHA}`, sha256: SHA, projectRelativePath: "art/hero.png" };
const item = { reference: ref, displayName: "hero.png", displayPath: "res://art/hero.png", byteLength: 100, availability: "available", unavailableReason: null, previewAvailable: true, context: "Current project", addedAt: null };

function host(answers: Record<string, unknown>) {
  const calls: [string, unknown][] = [];
  const invoke = ((cmd: string, args?: unknown) => {
    calls.push([cmd, args]);
    return Promise.resolve(answers[cmd]);
  }) as unknown as Invoke;
  return { calls, sync: new LocalSync({ invoke }) };
}

test("a drop expands folders, then stages what came back with the images rule", async () => {
  const h = host({ expand_dropped_folders: { files: ["/d/a.png", "/d/b.txt"], leftOut: 4 }, inspect_dropped_attachments: [file(1), file(2)] });
  const got = await stageDropped(h.sync, ["/d"], false);
  expect(got).toEqual({ attachments: [file(1), file(2)], leftOut: 4 });
  expect(h.calls).toEqual([
    ["expand_dropped_folders", { paths: ["/d"] }],
    ["inspect_dropped_attachments", { paths: ["/d/a.png", "/d/b.txt"], imagesAllowed: false }],
  ]);
});

test("an empty drop, or a folder with nothing attachable, inspects nothing", async () => {
  const h = host({ expand_dropped_folders: { files: [], leftOut: 0 } });
  expect(await stageDropped(h.sync, [], true)).toEqual({ attachments: [], leftOut: 0 });
  expect(h.calls).toEqual([]);
  expect(await stageDropped(h.sync, ["/empty"], true)).toEqual({ attachments: [], leftOut: 0 });
  expect(h.calls.map((c) => c[0])).toEqual(["expand_dropped_folders"]);
});

test.each<[unknown]>([[null], [{ files: ["/a"] }], [{ files: ["/a"], leftOut: -1 }], [{ files: [""], leftOut: 0 }], [{ files: Array.from({ length: 9 }, (_, i) => `/f${i}`), leftOut: 0 }]])("an expansion answer %j is refused", (v) => {
  expect(() => readDroppedFiles(v)).toThrow("dropped_folders_contract_invalid");
});

test("the shell's drop payload gives its paths; anything else is no drop", () => {
  expect(dropPaths({ paths: ["/a", "", 3, "/b"], position: { x: 1, y: 2 } })).toEqual(["/a", "/b"]);
  expect(dropPaths(null)).toEqual([]);
  expect(dropPaths({ paths: "/a" })).toEqual([]);
});

test.each([
  [0, 3, 3, 0],
  [6, 3, 8, 1],
  [8, 2, 8, 2],
])("with %i held and %i added the box holds %i and leaves %i out", (held, added, total, out) => {
  const h = Array.from({ length: held }, (_, i) => file(i));
  const a = Array.from({ length: added }, (_, i) => file(100 + i));
  const m = mergeAttachments(h, a);
  expect([m.list.length, m.leftOut]).toEqual([total, out]);
});

test("an attachment already in the box is not added twice", () => {
  expect(mergeAttachments([file(1)], [file(1), file(2), file(2)]).list.map((a) => a.path)).toEqual(["/staged/1.txt", "/staged/2.txt"]);
});

test.each<[string, number, { start: number; query: string } | null]>([
  ["@", 1, { start: 0, query: "" }],
  ["use @her", 8, { start: 4, query: "her" }],
  ["mail@host", 9, null],
  ["@hero now", 9, null],
  ["@hero now", 5, { start: 0, query: "hero" }],
  ["no at", 5, null],
])("the @ word of %j at %i", (text, caret, want) => {
  expect(atQuery(text, caret)).toEqual(want);
});

test("picking an asset takes its @ word out of the box", () => {
  expect(withoutAtQuery("use @her please", { start: 4, query: "her" })).toBe("use  please");
});

test("search answers are read whole; a bad item refuses them all", () => {
  const ok = readAssetSearch({ items: [item, { ...item, reference: { ...ref, source: "computer", grantId: "g1" }, availability: "missing", unavailableReason: "The file moved." }], invalidEntries: 1, incomplete: true });
  expect(ok.items.map((i) => [i.displayName, i.available, i.unavailableReason])).toEqual([
    ["hero.png", true, null],
    ["hero.png", false, "The file moved."],
  ]);
  for (const bad of [
    { ...item, reference: { ...ref, referenceId: "asset_b" } },
    { ...item, reference: { ...ref, source: "cloud" } },
    { ...item, reference: { ...ref, source: "computer" } },
    { ...item, availability: "gone" },
    { ...item, displayName: "" },
  ])
    expect(() => readAssetSearch({ items: [bad], invalidEntries: 0, incomplete: false })).toThrow("director_asset_search_contract_invalid");
});

test("a search limit that is not a positive whole number sends nothing", async () => {
  const h = host({});
  for (const limit of [0, -1, 2.5]) await expect(searchAssets(h.sync, "chat_1", "hero", limit)).rejects.toThrow("local_asset_search_limit_invalid");
  expect(h.calls).toEqual([]);
});

test("an asset is held once", () => {
  const chip: AssetChip = { reference: readAssetSearch({ items: [item], invalidEntries: 0, incomplete: false }).items[0].reference, displayName: "hero.png", preview: null };
  expect(addAsset(addAsset([], chip), chip)).toHaveLength(1);
});

test("a stored queued message keeps only well-formed files and assets", () => {
  const o = outgoing({ id: "queued-1", message: { text: "go", attachments: [file(1), { path: "" }, "x"], assets: [{ reference: ref, displayName: "hero.png", preview: "data:image/png;base64,AA" }, { reference: { source: "project" }, displayName: "x" }] } });
  expect(o.attachments).toEqual([file(1)]);
  expect(o.assets).toEqual([{ reference: ref, displayName: "hero.png", preview: null }]);
});

const long = (lead: string) => `${lead}\n${"word ".repeat(500)}`;
test.each<[string, string, boolean]>([
  ["heading", long("# Plan"), true],
  ["list item", long("intro\n\n- one"), true],
  ["numbered item", long("1. first"), true],
  ["code fence", long("```gdscript"), true],
  ["markdown on the sixth line", long("a\nb\nc\nd\ne\n# late"), false],
  ["plain prose", long("Just words here."), false],
  ["short markdown", "# Plan\n- one", false],
])("pasted markdown line: %s", (_, text, shown) => {
  expect(pastedMarkdown(text) !== null).toBe(shown);
});

test("Send now on a queued message that cannot join the turn marks it to go first; a failed one goes back first, paused", async () => {
  const { MessageQueues } = await import("./queue");
  const q = new MessageQueues();
  for (const text of ["a", "b", "c"]) q.add("local:s", { text, attachments: text === "c" ? [file(1)] : [], assets: [] });
  const c = q.get("local:s").messages[2];
  q.markSendNow("local:s", c.id);
  expect(q.get("local:s").sendNowId).toBe(c.id);
  const taken = q.take("local:s")!;
  expect(taken.id).toBe(c.id);
  expect(q.get("local:s").sendNowId).toBeNull();
  expect(outgoing(taken).attachments).toEqual([file(1)]);
  q.restore("local:s", taken);
  expect(q.get("local:s")).toMatchObject({ paused: "failed" });
  expect(q.get("local:s").messages.map((m) => m.message.text)).toEqual(["c", "a", "b"]);
  // The stored queue keeps the file with its message.
  const stored = JSON.parse(localStorage.getItem("zembrook.desktop.queued-sends.v1")!) as Record<string, { messages: { message: { attachments: unknown[] } }[] }>;
  expect(stored["local:s"].messages[0].message.attachments).toEqual([file(1)]);
});
