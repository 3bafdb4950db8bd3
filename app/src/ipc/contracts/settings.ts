// Answers of the settings commands. Each reader either returns the whole
// answer or throws the command's contract error; a reading the commands
// define leniently ("anything else reads as …") never throws.
import { fail, isRecord, isWhole } from "./read";

export type EditorView = "beginner" | "simple" | "full";
export const readEditorView = (v: unknown): EditorView => (v === "simple" || v === "full" ? v : "beginner");

export type CloseChoice = "ask" | "keep" | "quit";
export const readCloseChoice = (v: unknown): CloseChoice => (v === "keep" || v === "quit" ? v : "ask");

export type NewGamesFolder = { folder: string; chosen: boolean };

export function readNewGamesFolder(v: unknown): NewGamesFolder {
  if (!isRecord(v) || typeof v.folder !== "string" || v.folder === "" || typeof v.chosen !== "boolean") fail("new_games_folder_contract_invalid", "new_games_folder_setting");
  return { folder: v.folder, chosen: v.chosen };
}

export function readLastOwnAi(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  if (typeof v !== "string") fail("last_own_ai_contract_invalid", "last_own_ai");
  return v;
}

// ---- developer settings ---------------------------------------------------

export const EDITOR_KINDS = ["vscode", "cursor", "windsurf", "rider", "zed", "godot"] as const;
export type EditorKind = (typeof EDITOR_KINDS)[number];
export type ExternalEditor = { kind: EditorKind } | { kind: "custom"; path: string; args: string };

export const TERMINAL_KINDS = ["windows-terminal", "powershell", "cmd", "git-bash", "system"] as const;
export type TerminalKind = (typeof TERMINAL_KINDS)[number];

export const PERMISSION_MODES = ["plan", "ask", "edits", "full"] as const;
export type PermissionMode = (typeof PERMISSION_MODES)[number];

export type DeveloperSettings = {
  runAfterTurn: boolean;
  fixAfterTurn: boolean;
  externalEditor: ExternalEditor | null;
  terminal: TerminalKind | null;
  permissionMode: PermissionMode | null;
};

// An editor as a value (the tools status) or as its stored JSON text.
export function readExternalEditor(v: unknown): ExternalEditor | null {
  let e = v;
  if (typeof v === "string") {
    try {
      e = JSON.parse(v) as unknown;
    } catch {
      return null;
    }
  }
  if (!isRecord(e) || typeof e.kind !== "string") return null;
  if ((EDITOR_KINDS as readonly string[]).includes(e.kind)) return { kind: e.kind as EditorKind };
  if (e.kind !== "custom" || typeof e.path !== "string" || e.path.trim() === "") return null;
  return { kind: "custom", path: e.path, args: typeof e.args === "string" && e.args !== "" ? e.args : "{file}" };
}

const oneOf = <T extends string>(list: readonly T[], v: unknown): T | null => ((list as readonly unknown[]).includes(v) ? (v as T) : null);

export function readDeveloperSettings(v: unknown): DeveloperSettings {
  if (!isRecord(v)) fail("developer_settings_contract_invalid", "developer_settings");
  return {
    runAfterTurn: v.runAfterTurn !== "off",
    fixAfterTurn: v.fixAfterTurn !== "off",
    externalEditor: readExternalEditor(v.externalEditor),
    terminal: oneOf(TERMINAL_KINDS, v.terminal),
    permissionMode: oneOf(PERMISSION_MODES, v.permissionMode),
  };
}

export type DeveloperToolsStatus = {
  chosen: ExternalEditor | null;
  fromGodot: ExternalEditor | null;
  effective: ExternalEditor;
  installed: Partial<Record<EditorKind, boolean>>;
  terminals: TerminalKind[];
  terminal: TerminalKind | null;
};

// An answer without a valid `effective` editor reads as no status.
export function readDeveloperToolsStatus(v: unknown): DeveloperToolsStatus | null {
  if (!isRecord(v)) return null;
  const effective = readExternalEditor(v.effective);
  if (!effective) return null;
  const installed: Partial<Record<EditorKind, boolean>> = {};
  if (isRecord(v.installed)) for (const k of EDITOR_KINDS) if (typeof v.installed[k] === "boolean") installed[k] = v.installed[k];
  const terminals = Array.isArray(v.terminals) ? TERMINAL_KINDS.filter((t) => (v.terminals as unknown[]).includes(t)) : [];
  return {
    chosen: readExternalEditor(v.chosen),
    fromGodot: readExternalEditor(v.fromGodot),
    effective,
    installed,
    terminals,
    terminal: oneOf(TERMINAL_KINDS, v.terminal),
  };
}

export function readOwnGodotSettings(v: unknown): { count: number; series: string } | null {
  if (!isRecord(v) || !isWhole(v.count) || typeof v.series !== "string") return null;
  return { count: v.count, series: v.series };
}

// ---- Godot versions -------------------------------------------------------

export type GodotEngine = {
  path: string;
  version: string;
  series: string;
  major: number;
  minor: number;
  patch: number;
  status: string;
  dotnet: boolean;
  source: "bundled" | "found" | "located";
  foundBy: string | null;
  missing: boolean;
};

const int = (v: unknown) => (typeof v === "number" && Number.isInteger(v) ? v : 0);

export function readGodotEngine(v: unknown, command = "godot_engines"): GodotEngine {
  const code = "godot_engines_contract_invalid";
  if (!isRecord(v) || typeof v.path !== "string" || typeof v.version !== "string") fail(code, command);
  const source = oneOf(["bundled", "found", "located"] as const, v.source);
  if (!source) fail(code, command);
  return {
    path: v.path,
    version: v.version,
    series: typeof v.series === "string" ? v.series : "",
    major: int(v.major),
    minor: int(v.minor),
    patch: int(v.patch),
    status: typeof v.status === "string" ? v.status : "",
    dotnet: v.dotnet === true,
    source,
    foundBy: typeof v.foundBy === "string" ? v.foundBy : null,
    missing: v.missing === true,
  };
}

export function readGodotEngines(v: unknown): GodotEngine[] {
  if (!Array.isArray(v)) fail("godot_engines_contract_invalid", "godot_engines");
  return v.map((e) => readGodotEngine(e));
}

// ---- storage --------------------------------------------------------------

export const STORAGE_PLACES = [
  "games", "assetLibrary", "videos", "videoStudioWork", "steamPageWork", "localModels", "undoHistory",
  "dotnet", "blender", "exportTemplates", "editorData", "appData", "localData", "app",
] as const;
export type StoragePlaceId = (typeof STORAGE_PLACES)[number];

export type StoragePlace = { id: StoragePlaceId; path: string; bytes: number | null; movable: boolean; moved: boolean; yours: boolean };
export type StorageMove = { location: string; copiedBytes: number; totalBytes: number };
export type StorageOverview = { places: StoragePlace[]; freeableBytes: number | null; moving: StorageMove | null };

export function readStorageMoveProgress(v: unknown): StorageMove | null {
  if (!isRecord(v) || typeof v.location !== "string" || !isWhole(v.copiedBytes) || !isWhole(v.totalBytes)) return null;
  return { location: v.location, copiedBytes: v.copiedBytes, totalBytes: v.totalBytes };
}

// Places of an unknown id are dropped.
export function readStorageOverview(v: unknown): StorageOverview {
  const code = "storage_overview_contract_invalid";
  if (!isRecord(v) || !Array.isArray(v.locations)) fail(code, "storage_overview");
  const places: StoragePlace[] = [];
  for (const l of v.locations) {
    if (!isRecord(l) || typeof l.path !== "string") fail(code, "storage_overview");
    const id = oneOf(STORAGE_PLACES, l.id);
    if (!id) continue;
    places.push({ id, path: l.path, bytes: isWhole(l.bytes) ? l.bytes : null, movable: l.movable === true, moved: l.moved === true, yours: l.yours === true });
  }
  return { places, freeableBytes: isWhole(v.freeableBytes) ? v.freeableBytes : null, moving: readStorageMoveProgress(v.moving) };
}

export function readStorageMove(v: unknown): { path: string; leftover: string | null } {
  if (!isRecord(v) || typeof v.path !== "string") fail("storage_move_contract_invalid", "storage_move_location");
  return { path: v.path, leftover: typeof v.leftover === "string" && v.leftover !== "" ? v.leftover : null };
}

export function readStorageFree(v: unknown): { freedBytes: number; held: boolean } {
  if (!isRecord(v) || !isWhole(v.freedBytes)) fail("storage_free_contract_invalid", "storage_free_up_space");
  return { freedBytes: v.freedBytes, held: v.held === true };
}

// A picker answers a path, or nothing when the person cancels.
export function readPickedPath(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}
