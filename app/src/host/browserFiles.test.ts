// @vitest-environment node
import { expect, test } from "vitest";
import { downloadBrowserFile, uploadBrowserFile, uploadId, UPLOAD_PART_BYTES } from "./browserFiles";
import { answerLinksInPage, externalLinkRefusal } from "./browserLinks";
import type { Invoke } from "../ipc/core";
import { scaled } from "../../build-support/testTime.mjs";

test.each([
  ["https://zembrook.com/download", null],
  ["//evil.example/x", "unparseable"],
  ["javascript:alert(1)", "scheme"],
  ["http://zembrook.com", "scheme"],
  ["file:///etc/passwd", "scheme"],
  ["https://user:pw@zembrook.com/", "credentials"],
  ["https://user@zembrook.com/", "credentials"],
  [42, "unparseable"],
])("link %s refused as %s", (url, refusal) => {
  expect(externalLinkRefusal(url)).toBe(refusal);
});

test("open_external_link is answered in the page; other commands pass through", async () => {
  const opened: string[] = [];
  const passed: string[] = [];
  const invoke = answerLinksInPage(((c: string) => (passed.push(c), Promise.resolve("x"))) as unknown as Invoke, (u) => opened.push(u), () => true);
  await expect(invoke("open_external_link", { url: "https://zembrook.com/a" })).resolves.toBeNull();
  await expect(invoke("open_external_link", { url: "ftp://x" })).rejects.toThrow("external_link_refused:scheme");
  await expect(invoke("about_app")).resolves.toBe("x");
  expect([opened, passed]).toEqual([["https://zembrook.com/a"], ["about_app"]]);
  // Outside a browser tab the program opens links.
  const outside = answerLinksInPage(((c: string) => (passed.push(c), Promise.resolve(null))) as unknown as Invoke, (u) => opened.push(u), () => false);
  await outside("open_external_link", { url: "https://zembrook.com/b" });
  expect(passed.at(-1)).toBe("open_external_link");
});

test("an upload goes in 2 MiB parts in order; the last answer must describe the attachment", { timeout: scaled(60_000) }, async () => {
  const calls: Record<string, unknown>[] = [];
  const done = { done: true, resPath: "res://uploads/a.png", attachment: { path: "/s/a.png", displayName: "a.png", kind: "image", byteLength: 5 } };
  const invoke = ((_c: string, args: Record<string, unknown>) => {
    calls.push(args);
    return Promise.resolve(args.index === (args.of as number) - 1 ? done : { done: false });
  }) as unknown as Invoke;
  const bytes = new Uint8Array(UPLOAD_PART_BYTES * 2 + 3).fill(7);
  const file = Object.assign(new Blob([bytes]), { name: "a.png" });
  const out = await uploadBrowserFile(invoke, "c1", file, "u-1");
  expect(out.attachment.kind).toBe("image");
  expect(calls.map((c) => [c.index, c.of, (c.base64 as string).length])).toEqual([
    [0, 3, Math.ceil(UPLOAD_PART_BYTES / 3) * 4],
    [1, 3, Math.ceil(UPLOAD_PART_BYTES / 3) * 4],
    [2, 3, 4],
  ]);
  const bad = ((_c: string, args: Record<string, unknown>) => Promise.resolve(args.index === 0 ? { done: true, resPath: 3 } : null)) as unknown as Invoke;
  await expect(uploadBrowserFile(bad, "c1", Object.assign(new Blob(["hi"]), { name: "t.txt" }))).rejects.toThrow("browser_upload_contract_invalid");
  const huge = { size: 268_435_457, name: "big.bin" } as unknown as Blob & { name: string };
  await expect(uploadBrowserFile(invoke, "c1", huge)).rejects.toThrow("browser_upload_too_large");
  expect(uploadId(() => "ab_c/d-" + "x".repeat(60))).toMatch(/^[A-Za-z0-9-]{1,48}$/);
});

test("a download's parts are joined under the program's file name", async () => {
  const parts = ["UEs=", "AwQ="];
  const invoke = ((c: string, args: Record<string, unknown>) =>
    Promise.resolve(c === "browser_download_prepare" ? { downloadId: "d1", fileName: "../../Star Hopper.zip", bytes: 4, chunks: 2 } : { base64: parts[args.index as number] })) as unknown as Invoke;
  const out = await downloadBrowserFile(invoke, "c1", "project");
  expect(out.fileName).toBe("Star Hopper.zip");
  expect([...new Uint8Array(await out.blob.arrayBuffer())]).toEqual([0x50, 0x4b, 3, 4]);
  const bad = (() => Promise.resolve({ downloadId: "d1", fileName: "x.zip", chunks: -1 })) as unknown as Invoke;
  await expect(downloadBrowserFile(bad, "c1", "project")).rejects.toThrow("browser_download_contract_invalid");
});
