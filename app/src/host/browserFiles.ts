// Files in a browser tab: the page has no file system of the program's, so
// an upload goes to the session in 2 MiB parts and a download comes back in
// parts that the page joins into one ZIP file for the browser to save.
import type { Invoke } from "../ipc/core";
import { CommandError } from "../ipc/errors";

export const UPLOAD_MAX_BYTES = 268_435_456;
export const UPLOAD_PART_BYTES = 2_097_152;
// A download of more parts than this is not one the program prepares.
export const DOWNLOAD_MAX_PARTS = 4096;

export type UploadedAttachment = { resPath: string; attachment: { path: string; displayName: string; kind: "image" | "text"; byteLength: number } };

// Letters, digits and dashes, at most 48 characters.
export function uploadId(random: () => string = () => crypto.randomUUID()): string {
  return random().replace(/[^A-Za-z0-9-]/g, "").slice(0, 48);
}

function toBase64(bytes: Uint8Array): string {
  let s = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) s += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(s);
}

function fromBase64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

function readUploadDone(v: unknown): UploadedAttachment {
  const bad = () => new CommandError("browser_upload_part", "browser_upload_contract_invalid");
  if (typeof v !== "object" || v === null) throw bad();
  const r = v as Record<string, unknown>;
  const a = r.attachment as Record<string, unknown> | null | undefined;
  if (r.done !== true || typeof r.resPath !== "string" || typeof a !== "object" || a === null) throw bad();
  if (typeof a.path !== "string" || typeof a.displayName !== "string" || (a.kind !== "image" && a.kind !== "text") || typeof a.byteLength !== "number") throw bad();
  return { resPath: r.resPath, attachment: { path: a.path, displayName: a.displayName, kind: a.kind, byteLength: a.byteLength } };
}

export async function uploadBrowserFile(invoke: Invoke, chatId: string, file: Blob & { name: string }, id: string = uploadId()): Promise<UploadedAttachment> {
  if (file.size > UPLOAD_MAX_BYTES) throw new CommandError("browser_upload_part", "browser_upload_too_large");
  const of = Math.max(1, Math.ceil(file.size / UPLOAD_PART_BYTES));
  let last: unknown = null;
  for (let index = 0; index < of; index++) {
    const part = new Uint8Array(await file.slice(index * UPLOAD_PART_BYTES, (index + 1) * UPLOAD_PART_BYTES).arrayBuffer());
    last = await invoke("browser_upload_part", { chatId, uploadId: id, name: file.name, index, of, base64: toBase64(part) });
  }
  return readUploadDone(last);
}

export async function downloadBrowserFile(invoke: Invoke, chatId: string, kind: string): Promise<{ fileName: string; blob: Blob }> {
  const bad = (cmd: string) => new CommandError(cmd, "browser_download_contract_invalid");
  const prep = (await invoke("browser_download_prepare", { chatId, kind })) as unknown;
  if (typeof prep !== "object" || prep === null) throw bad("browser_download_prepare");
  const p = prep as Record<string, unknown>;
  if (typeof p.downloadId !== "string" || typeof p.fileName !== "string" || typeof p.chunks !== "number" || !Number.isInteger(p.chunks) || p.chunks < 0 || p.chunks > DOWNLOAD_MAX_PARTS)
    throw bad("browser_download_prepare");
  const parts: Uint8Array[] = [];
  for (let index = 0; index < p.chunks; index++) {
    const a = (await invoke("browser_download_part", { downloadId: p.downloadId, index })) as unknown;
    if (typeof a !== "object" || a === null || typeof (a as { base64?: unknown }).base64 !== "string") throw bad("browser_download_part");
    parts.push(fromBase64((a as { base64: string }).base64));
  }
  // The name is the program's; only its last path part is used.
  const fileName = p.fileName.split(/[\\/]/).pop() || "download.zip";
  return { fileName, blob: new Blob(parts as BlobPart[], { type: "application/zip" }) };
}

// Offers a prepared download to the browser.
export function saveBlob(fileName: string, blob: Blob, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const a = doc.createElement("a");
  a.href = url;
  a.download = fileName;
  a.rel = "noopener";
  doc.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
