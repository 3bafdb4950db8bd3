// The chat's permission mode as the composer offers it: which modes the
// chat's model source takes, their words, and the cycle of Shift+Tab and
// Ctrl+Shift+M, which never lands on full access.
import { TEXT } from "../../text/text";
import type { ChatPermissionMode } from "../../ipc/contracts/snapshot";

const P = TEXT.director.permissions;
export const DEFAULT_PERMISSION: ChatPermissionMode = "edits";
export type PermissionFamily = "claude" | "chatgpt" | "other";
export type PermissionOffer = { mode: ChatPermissionMode; label: string; detail: string };

export const permissionFamily = (source: string): PermissionFamily => (source === "claude-code" ? "claude" : source === "chatgpt" ? "chatgpt" : "other");

export function offeredPermissions(family: PermissionFamily): PermissionOffer[] {
  if (family === "claude")
    return [
      { mode: "plan", label: P.plan, detail: P.planDetail },
      { mode: "ask", label: P.ask, detail: P.askDetail },
      { mode: "edits", label: P.editAuto, detail: P.editAutoDetail },
      { mode: "full", label: P.full, detail: P.fullDetail },
    ];
  const folder = { mode: "edits" as const, label: P.folder, detail: P.folderDetail };
  const ask = { mode: "ask" as const, label: P.ask, detail: P.askFilesDetail };
  return family === "chatgpt" ? [ask, folder, { mode: "full", label: P.full, detail: P.fullDetail }] : [ask, folder];
}

// A stored mode the source does not offer shows as "edits".
export function shownPermission(stored: ChatPermissionMode | null, family: PermissionFamily): ChatPermissionMode {
  const m = stored ?? DEFAULT_PERMISSION;
  return offeredPermissions(family).some((o) => o.mode === m) ? m : DEFAULT_PERMISSION;
}

export function nextPermission(current: ChatPermissionMode, family: PermissionFamily): ChatPermissionMode {
  const ring = offeredPermissions(family).filter((o) => o.mode !== "full").map((o) => o.mode);
  return ring[(ring.indexOf(current) + 1) % ring.length];
}

export function permissionWord(mode: ChatPermissionMode, family: PermissionFamily): string {
  if (mode === "plan") return P.plan;
  if (mode === "ask") return P.ask;
  if (mode === "full") return P.full;
  return family === "claude" ? P.autoEdit : P.folderShort;
}
