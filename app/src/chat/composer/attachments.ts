// Attachments of the composer: the staged files the program answers with,
// and a paste of files read in the page. A pasted file is read whole and
// base64-encoded here, so past 32 MiB the page does not read it and asks
// the program to read the clipboard itself instead.
import type { LocalSync } from "../../ipc/localSync";
import { CommandError } from "../../ipc/errors";
import { fail, isRecord, isWhole } from "../../ipc/contracts/read";
import { MAX_DIRECTOR_ATTACHMENTS } from "../../ipc/contracts/snapshot";

export type Attachment = { path: string; kind: "image" | "text"; displayName: string; byteLength: number };

export const PASTE_READ_MAX_BYTES = 32 * 1024 * 1024;

export const isAttachment = (a: unknown): a is Attachment =>
  isRecord(a) && typeof a.path === "string" && a.path !== "" && (a.kind === "image" || a.kind === "text") && typeof a.displayName === "string" && a.displayName !== "" && Number.isInteger(a.byteLength) && (a.byteLength as number) >= 0;

export function readAttachments(v: unknown): Attachment[] {
  const list = Array.isArray(v) ? v : null;
  if (list === null || !list.every(isAttachment)) throw new CommandError("pick_director_attachments", "picked_attachments_contract_invalid");
  return list;
}

export async function pickAttachments(sync: LocalSync, imagesAllowed: boolean): Promise<Attachment[]> {
  return readAttachments(await sync.invoke("pick_director_attachments", { imagesAllowed }));
}

export async function stageText(sync: LocalSync, text: string): Promise<Attachment[]> {
  if (text.trim() === "") throw new CommandError("stage_text_attachment", "director_attachment_unreadable");
  return readAttachments(await sync.invoke("stage_text_attachment", { text }));
}

function base64Of(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => {
      const url = typeof r.result === "string" ? r.result : "";
      resolve(url.slice(url.indexOf(",") + 1));
    };
    r.onerror = () => reject(new CommandError("stage_pasted_attachment", "director_attachment_unreadable"));
    r.readAsDataURL(file);
  });
}

// Files of a paste: each up to 32 MiB staged from its bytes; any larger
// one makes the program read the clipboard instead (once for the paste).
export async function stagePastedFiles(sync: LocalSync, files: readonly Blob[]): Promise<Attachment[]> {
  if (files.some((f) => f.size > PASTE_READ_MAX_BYTES)) return readAttachments(await sync.invoke("paste_director_attachments"));
  const out: Attachment[] = [];
  for (const f of files) {
    if (f.size === 0) throw new CommandError("stage_pasted_attachment", "director_attachment_unreadable");
    out.push(...readAttachments(await sync.invoke("stage_pasted_attachment", { data: await base64Of(f) })));
  }
  return out;
}

// "Attached: a.png, b.txt" for a message of attachments alone.
export const attachedText = (names: readonly string[], words: (n: string) => string) => words(names.join(", "));

// A drop: folders are opened one level by the program (image and text
// files only, at most 8 in all, the rest counted), then the files are
// inspected and staged. An empty drop asks nothing.
export type Dropped = { attachments: Attachment[]; leftOut: number };

export function readDroppedFiles(v: unknown): { files: string[]; leftOut: number } {
  if (!isRecord(v) || !Array.isArray(v.files) || v.files.length > MAX_DIRECTOR_ATTACHMENTS || !v.files.every((f) => typeof f === "string" && f !== "") || !isWhole(v.leftOut)) fail("dropped_folders_contract_invalid", "expand_dropped_folders");
  return { files: v.files as string[], leftOut: v.leftOut };
}

export async function stageDropped(sync: LocalSync, paths: readonly string[], imagesAllowed: boolean): Promise<Dropped> {
  if (paths.length === 0) return { attachments: [], leftOut: 0 };
  const { files, leftOut } = readDroppedFiles(await sync.invoke("expand_dropped_folders", { paths: [...paths] }));
  if (files.length === 0) return { attachments: [], leftOut };
  return { attachments: readAttachments(await sync.invoke("inspect_dropped_attachments", { paths: files, imagesAllowed })), leftOut };
}

// The paths of the shell's drop event; anything else is no drop.
export function dropPaths(payload: unknown): string[] {
  if (!isRecord(payload) || !Array.isArray(payload.paths)) return [];
  return payload.paths.filter((p): p is string => typeof p === "string" && p !== "");
}

// New attachments join the box's (a path already there is not added twice);
// a message carries at most 8, the others are counted as left out.
export function mergeAttachments(held: readonly Attachment[], added: readonly Attachment[]): { list: Attachment[]; leftOut: number } {
  const fresh = added.filter((a, i) => !held.some((h) => h.path === a.path) && added.findIndex((b) => b.path === a.path) === i);
  const room = Math.max(0, MAX_DIRECTOR_ATTACHMENTS - held.length);
  return { list: [...held, ...fresh.slice(0, room)], leftOut: Math.max(0, fresh.length - room) };
}

// A staged picture's preview from the program: a PNG data URL or null. Any
// other answer (another scheme, another type, an oversized text) shows no
// preview, so nothing but an inline PNG ever reaches an image element.
export const PREVIEW_MAX_CHARS = 4 * 1024 * 1024;
const PNG_DATA_URL = /^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/;

export function readAttachmentPreview(v: unknown): string | null {
  return typeof v === "string" && v.length <= PREVIEW_MAX_CHARS && PNG_DATA_URL.test(v) ? v : null;
}

// Previews by staged path, kept for the chips of this page (at most
// PREVIEWS_KEPT, the oldest let go first); a failed read shows none.
export const PREVIEWS_KEPT = 32;
const previews = new Map<string, Promise<string | null>>();

export function previewAttachment(sync: LocalSync, path: string): Promise<string | null> {
  const known = previews.get(path);
  if (known) return known;
  const read = sync.invoke("preview_director_attachment", { path }).then(readAttachmentPreview, () => null);
  previews.set(path, read);
  while (previews.size > PREVIEWS_KEPT) previews.delete(previews.keys().next().value!);
  return read;
}
