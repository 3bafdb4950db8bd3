// Attachments of the composer: the staged files the program answers with,
// and a paste of files read in the page. A pasted file is read whole and
// base64-encoded here, so past 32 MiB the page does not read it and asks
// the program to read the clipboard itself instead.
import type { LocalSync } from "../../ipc/localSync";
import { CommandError } from "../../ipc/errors";
import { isRecord } from "../../ipc/contracts/read";

export type Attachment = { path: string; kind: "image" | "text"; displayName: string; byteLength: number };

export const PASTE_READ_MAX_BYTES = 32 * 1024 * 1024;

export function readAttachments(v: unknown): Attachment[] {
  const list = Array.isArray(v) ? v : null;
  const ok =
    list !== null &&
    list.every((a) => isRecord(a) && typeof a.path === "string" && a.path !== "" && (a.kind === "image" || a.kind === "text") && typeof a.displayName === "string" && a.displayName !== "" && Number.isInteger(a.byteLength) && (a.byteLength as number) >= 0);
  if (!ok) throw new CommandError("pick_director_attachments", "picked_attachments_contract_invalid");
  return list as Attachment[];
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
