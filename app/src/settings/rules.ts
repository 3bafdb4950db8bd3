// The settings dialog's pure rules: which sections show, sizes, the model
// choice, the editor's detail line, the Godot rows and the failure lines.
import { TEXT } from "../text/text";
import { errorCode } from "../ipc/errors";
import type { DeveloperSettings, DeveloperToolsStatus, EditorKind, ExternalEditor, GodotEngine, StoragePlace } from "../ipc/contracts/settings";

export type SettingsSection = "general" | "chat" | "ai" | "godot" | "storage" | "developer" | "playtests" | "privacy" | "account";

export type SectionHost = { browserTab: boolean; localModels: boolean; accountShown: boolean };

// Local models have no section of their own here: the local-models screen
// is not part of this page yet, so `localModels` only keeps the order.
export function settingsSections(host: SectionHost): SettingsSection[] {
  const account = host.accountShown ? (["account"] as const) : [];
  if (host.browserTab) return ["general", "chat", "ai", "privacy", ...account];
  return ["general", "chat", "ai", "godot", "storage", "developer", "playtests", "privacy", ...account];
}

// Bytes below 1024, else KB to TB in powers of 1024: two decimals below 10,
// one below 100, none above, trailing zeros dropped.
export function storageSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 1024) return TEXT.desktopSettings.storage.bytes(Math.max(0, Math.round(Number.isFinite(bytes) ? bytes : 0)));
  const units = ["KB", "MB", "GB", "TB"];
  let v = bytes / 1024;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  const digits = v < 10 ? 2 : v < 100 ? 1 : 0;
  return `${Number(v.toFixed(digits))} ${units[u]}`;
}

// ---- model for new chats --------------------------------------------------

export const HOSTED_MODEL_KEY = "plan:auto";

// The choice shown for a remembered key, and the key stored again when it
// is not what the list offers (a hosted key other than "plan:auto").
export function modelChoice(remembered: string | null): { value: string; options: { value: string; label: string }[]; restore: string | null } {
  const M = TEXT.desktopSettings.models;
  const options: { value: string; label: string }[] = [
    { value: "", label: M.default },
    { value: HOSTED_MODEL_KEY, label: M.hosted },
    { value: "claude-code", label: M.claudeCode },
  ];
  let value = remembered ?? "";
  let restore: string | null = null;
  if (value.startsWith("claude-code:") && value.length > "claude-code:".length) options.push({ value, label: M.claudeCodeModel(value.slice("claude-code:".length)) });
  else if (value.startsWith("plan:") && value !== HOSTED_MODEL_KEY) {
    value = HOSTED_MODEL_KEY;
    restore = HOSTED_MODEL_KEY;
  }
  options.push({ value: "chatgpt", label: M.chatgpt });
  if (!options.some((o) => o.value === value)) value = "";
  return { value, options, restore };
}

// ---- developer ------------------------------------------------------------

export type DeveloperName = keyof DeveloperSettings;

// The value sent for one developer setting.
export function developerWriteValue<K extends DeveloperName>(name: K, value: DeveloperSettings[K]): string | null {
  if (name === "runAfterTurn" || name === "fixAfterTurn") return value ? null : "off";
  if (name === "externalEditor") return value === null ? null : JSON.stringify(value);
  return (value as string | null) ?? null;
}

const editorName = (e: ExternalEditor): string => (e.kind === "custom" ? TEXT.desktopSettings.developer.customEditor : TEXT.desktopSettings.developer.editors[e.kind]);

// What applies now, as the detail under the external editor choice.
export function editorDetail(chosen: ExternalEditor | null, status: DeveloperToolsStatus | null): string {
  const D = TEXT.desktopSettings.developer;
  const applied = chosen ?? status?.effective ?? null;
  if (applied?.kind === "godot") return D.detailGodot;
  if (chosen) return D.detailChosen;
  if (status?.fromGodot) return D.detailFromGodot(editorName(status.fromGodot));
  if (status?.effective) return D.detailFound(editorName(status.effective));
  return D.detailNone;
}

export function editorOptionLabel(kind: EditorKind | "custom", status: DeveloperToolsStatus | null): string {
  const D = TEXT.desktopSettings.developer;
  const name = D.editors[kind];
  if (kind === "custom" || kind === "godot") return name;
  return status && status.installed[kind] === false ? D.notFound(name) : name;
}

export function customEditor(path: string, args: string): ExternalEditor | null {
  const p = path.trim();
  if (p === "") return null;
  return { kind: "custom", path: p, args: args.trim() === "" ? "{file}" : args };
}

// ---- Godot versions -------------------------------------------------------

export function engineRow(e: GodotEngine, shorten: (path: string) => string): { title: string; detail: string; copy: boolean; remove: boolean } {
  const G = TEXT.desktopSettings.godot;
  const path = shorten(e.path);
  return {
    title: e.missing ? G.unknown : G.title(e.version, e.dotnet),
    detail: e.missing ? G.notFound(path) : e.source === "bundled" ? G.bundled(path) : path,
    copy: !e.missing,
    remove: e.source !== "bundled",
  };
}

// A failed locate: the sentence, and whether it is a known one (the others
// are reported as failed actions).
export function locateFailure(error: unknown): { text: string; known: boolean } {
  const G = TEXT.desktopSettings.godot;
  const code = errorCode(error) ?? "";
  if (code.startsWith("godot_engine_not_godot") || code.startsWith("godot_engine_not_found")) return { text: G.notGodot, known: true };
  const refusal = Object.hasOwn(G.refusals, code) ? G.refusals[code] : undefined;
  if (refusal) return { text: refusal, known: true };
  return { text: G.notAdded, known: false };
}

// ---- storage --------------------------------------------------------------

export function moveFailure(error: unknown, fallback: string = TEXT.desktopSettings.storage.couldntMove): string {
  return knownMoveFailure(error) ?? fallback;
}

export function knownMoveFailure(error: unknown): string | null {
  const failures = TEXT.desktopSettings.storage.moveFailures;
  const code = errorCode(error) ?? "";
  return Object.hasOwn(failures, code) ? failures[code] : null;
}

export function freeUpBlock(freeable: number | null, moving: boolean): string | null {
  const S = TEXT.desktopSettings.storage;
  if (moving) return S.waitForMove;
  if (freeable === null) return S.calculating;
  if (freeable === 0) return S.nothingToFree;
  return null;
}

export function placeGroups(places: readonly StoragePlace[]): { yours: StoragePlace[]; ours: StoragePlace[] } {
  return { yours: places.filter((p) => p.yours), ours: places.filter((p) => !p.yours) };
}

export function parentFolder(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  const i = trimmed.lastIndexOf("/");
  return i <= 0 ? "/" : trimmed.slice(0, i);
}
