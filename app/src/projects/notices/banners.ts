// Rules of the notices above a project's chat and of the editor bands: which
// notices a project's state gives, the key a dismissal is kept under, the
// folded label, and the words of each editor band.
import { TEXT } from "../../text/text";
import { isRecord } from "../../ipc/contracts/read";
import type { Reconciliation, StageConflict } from "../../ipc/contracts/projectNotices";
import type { FolderStatus } from "../../ipc/contracts/snapshot";
import { repairRequest } from "../../controller/repairs";

const B = TEXT.projectBanners;

export type ProjectNoticeState = {
  // The folder's display name, or null.
  project: string | null;
  hasChat: boolean;
  folderStatus: FolderStatus | null;
  reconciliation: Reconciliation | null;
  // Asset imports that start-up recovery set aside for this folder.
  setAsideImports: number;
};

export type BannerActionId = "keep_changes" | "fix" | "locate_folder";
export type BannerAction = { id: BannerActionId; label: string; fix?: string };
export type BannerKind = "stage-conflict" | "folder-missing" | "folder-replaced" | "imports-set-aside";
export type LocalBanner = { kind: BannerKind; tone: "danger" | "info"; title: string; message: string; details: string[]; actions: BannerAction[] };

export function conflictLine(c: StageConflict): string {
  switch (c.kind) {
    case "capability_manifest_missing":
      return B.conflictManifest(c.path);
    case "stage_identity_mismatch":
      return B.conflictIdentity(c.path);
    case "stage_namespace_missing":
      return B.conflictNamespace(c.path.replace(/\/+$/, ""));
    default:
      return B.conflictOther(c.path, c.detail);
  }
}

export function deriveLocalBanners(s: ProjectNoticeState): LocalBanner[] {
  const name = s.project ?? B.thisProject;
  const out: LocalBanner[] = [];
  const r = s.reconciliation;
  if (r && r.status === "stage_owned_conflict" && r.conflicts.length > 0) {
    const details = r.conflicts.map(conflictLine);
    out.push({
      kind: "stage-conflict",
      tone: "danger",
      title: B.conflictTitle(name),
      message: B.conflictMessage,
      details,
      actions: [
        { id: "keep_changes", label: B.keepChanges },
        { id: "fix", label: B.fixWithZembrook, fix: repairRequest(B.conflictFixHead, details, B.conflictFixTail, B.conflictFixMore) },
      ],
    });
  }
  if (s.folderStatus === "missing" || s.folderStatus === "identity_changed") {
    const missing = s.folderStatus === "missing";
    out.push({
      kind: missing ? "folder-missing" : "folder-replaced",
      tone: "danger",
      title: missing ? B.folderMissingTitle(name) : B.folderReplacedTitle(name),
      message: (missing ? B.folderMissingMessage : B.folderReplacedMessage) + (s.hasChat ? B.locateHint : ""),
      details: [],
      actions: s.hasChat ? [{ id: "locate_folder", label: B.locateFolder }] : [],
    });
  }
  const n = Number.isSafeInteger(s.setAsideImports) ? s.setAsideImports : 0;
  if (n > 0)
    out.push({
      kind: "imports-set-aside",
      tone: "info",
      title: B.importsTitle(n),
      message: B.importsMessage(n),
      details: [],
      actions: [{ id: "fix", label: B.fixWithZembrook, fix: B.importsFix(n) }],
    });
  return out;
}

// A dismissal holds until the notice's words change.
export function localBannerKey(b: Pick<LocalBanner, "kind" | "title" | "message" | "details">): string {
  return [b.kind, b.title, b.message, ...b.details].join("\n");
}

export function projectNoticesLabel(n: number): string {
  return B.folded(n);
}

// The fold shows the worst tone among its notices.
export function foldTone(banners: readonly LocalBanner[]): "danger" | "info" {
  return banners.some((b) => b.tone === "danger") ? "danger" : "info";
}

// A failed notice action is said with its label, without a trailing "…".
export function actionLabelForFailure(label: string): string {
  return label.replace(/…$/, "");
}

// ---- editor bands -----------------------------------------------------------

export type EditorBand = { kind: "read-only" } | { kind: "crashed"; exitCode: number | string | null } | { kind: "driver" } | { kind: "closed-during-turn" };

// Exit values as the program writes them: "signal:<n>" as "signal <n>",
// 0 to 255 as they are, any other integer as its 32-bit value in hex.
export function exitCodeWords(v: number | string | null): string | null {
  if (typeof v === "string") {
    const m = /^signal:(\d{1,3})$/.exec(v);
    return m ? `signal ${Number(m[1])}` : null;
  }
  if (typeof v !== "number" || !Number.isSafeInteger(v)) return null;
  if (v >= 0 && v <= 255) return String(v);
  return `0x${(v >>> 0).toString(16).toUpperCase().padStart(8, "0")}`;
}

export function editorExitCodeText(v: number | string | null): string {
  const words = exitCodeWords(v);
  if (words === null) return B.closedUnexpectedly;
  const meaning = typeof v === "number" && Number.isSafeInteger(v) ? B.exitMeanings[v >>> 0] : undefined;
  return meaning ? B.exitedWithMeaning(words, meaning) : B.exitedWith(words);
}

export type BandCopy = { title: string; message: string; action: { id: "add_zembrook" | "open_editor_log"; label: string } | null; attention: boolean };

export function recoveryBandCopy(band: EditorBand): BandCopy {
  switch (band.kind) {
    case "read-only":
      return { title: B.readOnlyTitle, message: B.readOnlyMessage, action: { id: "add_zembrook", label: B.addZembrook }, attention: false };
    case "crashed":
      return { title: editorExitCodeText(band.exitCode), message: B.crashedMessage, action: { id: "open_editor_log", label: B.openEditorLog }, attention: true };
    case "driver":
      return { title: B.driverTitle, message: B.driverMessage, action: { id: "open_editor_log", label: B.openEditorLog }, attention: true };
    case "closed-during-turn":
      return { title: B.closedTitle, message: B.closedMessage, action: null, attention: false };
  }
}

// The band an editor-closed notice gives, read field by field; null when the
// editor closed because the program or the user asked it to.
export function editorBandOf(payload: unknown): { chatId: string | null; band: EditorBand } | null {
  if (!isRecord(payload)) return null;
  const chatId = typeof payload.chatId === "string" && payload.chatId !== "" ? payload.chatId : null;
  const reset = payload.displayDriverReset;
  if (isRecord(reset) && Array.isArray(reset.adapters) && reset.adapters.some((a) => isRecord(a) && typeof a.name === "string" && a.name !== "")) return { chatId, band: { kind: "driver" } };
  const raw = payload.exitCode;
  const code = typeof raw === "number" && Number.isFinite(raw) ? raw : typeof raw === "string" && /^signal:\d{1,3}$/.test(raw) ? raw : null;
  const byApp = payload.terminatedByApp === true;
  const crashed = !byApp && code !== null && code !== 0;
  if (crashed) return { chatId, band: { kind: "crashed", exitCode: code } };
  if (payload.turnRunning === true) return { chatId, band: { kind: "closed-during-turn" } };
  if (!byApp && raw === null) return { chatId, band: { kind: "crashed", exitCode: null } };
  return null;
}
