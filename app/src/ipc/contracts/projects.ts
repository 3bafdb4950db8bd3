// Answers of the project commands.
import { fail, isRecord, trimmedOrNull } from "./read";

const ICON = /^data:image\/(png|svg\+xml|jpeg|webp)[;,]/;

export type ProjectCardAnswer = { name: string | null; icon: string | null; engineSeries: string | null; lastEditedMs: number | null };

// Icons are kept only as inline PNG, SVG, JPEG or WebP pictures: nothing
// else off the page's origin is ever loaded.
export function readProjectCard(v: unknown): ProjectCardAnswer | null {
  if (v === null) return null;
  const code = "read_project_card_contract_invalid";
  if (!isRecord(v)) fail(code, "read_project_card");
  for (const k of ["name", "icon", "engineSeries"]) if (v[k] != null && typeof v[k] !== "string") fail(code, "read_project_card");
  if (v.lastEditedMs != null && (typeof v.lastEditedMs !== "number" || !Number.isFinite(v.lastEditedMs))) fail(code, "read_project_card");
  const icon = typeof v.icon === "string" && ICON.test(v.icon) ? v.icon : null;
  return {
    name: typeof v.name === "string" && v.name.trim() !== "" ? v.name.trim() : null,
    icon,
    engineSeries: typeof v.engineSeries === "string" ? v.engineSeries : null,
    lastEditedMs: typeof v.lastEditedMs === "number" ? v.lastEditedMs : null,
  };
}

export type FolderCheck = { cardState: string; findings: { severity: string; title: string; detail: string }[]; capability: string | null };

export function readFolderCheck(v: unknown): FolderCheck {
  const code = "scan_folder_contract_invalid";
  if (!isRecord(v) || typeof v.cardState !== "string") fail(code, "scan_folder");
  const findings = Array.isArray(v.findings)
    ? v.findings.filter(isRecord).map((f) => ({
        severity: typeof f.severity === "string" ? f.severity : "",
        title: typeof f.title === "string" ? f.title : "",
        detail: typeof f.detail === "string" ? f.detail : "",
      }))
    : [];
  return { cardState: v.cardState, findings, capability: typeof v.capability === "string" ? v.capability : null };
}

export function readProjectDelete(v: unknown): { deletedChatIds: string[] } {
  const code = "project_delete_contract_invalid";
  if (!isRecord(v) || v.schemaVersion !== "zembrook.projectDelete.v1" || !Array.isArray(v.deletedChatIds)) fail(code, "delete_project_folder");
  if (!v.deletedChatIds.every((id) => typeof id === "string")) fail(code, "delete_project_folder");
  return { deletedChatIds: v.deletedChatIds };
}

// The folder check as the open flow reads it: where the folder really is,
// the projects found below it and what blocks it.
export type OpenScan = {
  cardState: string;
  godotProject: boolean;
  emptyProject: boolean;
  findings: { id: string; severity: string; title: string }[];
  resolvedFolder: string | null;
  projectsWithin: { folderPath: string; relativePath: string; name: string | null }[];
};

export function readOpenScan(v: unknown): OpenScan {
  const code = "scan_folder_contract_invalid";
  if (!isRecord(v) || typeof v.cardState !== "string" || typeof v.godotProject !== "boolean" || typeof v.emptyProject !== "boolean") fail(code, "scan_folder");
  if (!Array.isArray(v.findings) || (v.resolvedFolder != null && typeof v.resolvedFolder !== "string")) fail(code, "scan_folder");
  if (v.projectsWithin != null && !Array.isArray(v.projectsWithin)) fail(code, "scan_folder");
  const findings = v.findings.map((f) => {
    if (!isRecord(f) || typeof f.id !== "string" || typeof f.title !== "string" || typeof f.severity !== "string") fail(code, "scan_folder");
    return { id: f.id, severity: f.severity, title: f.title };
  });
  const within = ((v.projectsWithin ?? []) as unknown[]).map((p) => {
    if (!isRecord(p) || typeof p.folderPath !== "string" || p.folderPath === "" || typeof p.relativePath !== "string" || (p.name != null && typeof p.name !== "string")) fail(code, "scan_folder");
    return { folderPath: p.folderPath, relativePath: p.relativePath, name: typeof p.name === "string" && p.name.trim() !== "" ? p.name.trim() : null };
  });
  return {
    cardState: v.cardState,
    godotProject: v.godotProject,
    emptyProject: v.emptyProject,
    findings,
    resolvedFolder: typeof v.resolvedFolder === "string" && v.resolvedFolder !== "" ? v.resolvedFolder : null,
    projectsWithin: within,
  };
}

// The program's additions to a project opened here, and its engine.
export type ProjectAddition = { path: string; why: string; readOnly: boolean };
export type ProjectAdditions = {
  needsConsent: boolean;
  projectName: string | null;
  additions: ProjectAddition[];
  engine: { editorTools: boolean; playRuntime: boolean; missing: boolean } | null;
  // The project is open in the user's own Godot editor.
  openInGodot: boolean;
};

export function readProjectAdditions(v: unknown): ProjectAdditions {
  const code = "project_additions_contract_invalid";
  if (!isRecord(v) || typeof v.needsConsent !== "boolean") fail(code);
  const list = v.additions ?? [];
  if (!Array.isArray(list)) fail(code);
  const additions = list.map((a: unknown) => {
    if (!isRecord(a) || typeof a.path !== "string" || a.path === "") fail(code);
    return { path: a.path, why: typeof a.why === "string" ? a.why : "", readOnly: a.readOnly === true };
  });
  const e = v.engine;
  if (e !== undefined && e !== null && !isRecord(e)) fail(code);
  const engine = isRecord(e) ? { editorTools: e.editorTools !== false, playRuntime: e.playRuntime === true, missing: e.missing === true } : null;
  return { needsConsent: v.needsConsent, projectName: trimmedOrNull(v.projectName), additions, engine, openInGodot: v.openInGodot === true };
}

// The rename's answer is the engine's settings answer ({settings, changed,
// notes}); the page takes the name the engine wrote into project.godot.
export const PROJECT_NAME_MAX = 80;
const CONFIG_NAME_SETTING = "application/config/name";

export function readProjectRename(v: unknown): string {
  const code = "project_rename_contract_invalid";
  if (!isRecord(v) || !isRecord(v.settings)) fail(code, "rename_project_config_name");
  const written = v.settings[CONFIG_NAME_SETTING];
  if (typeof written !== "string") fail(code, "rename_project_config_name");
  const name = written.trim();
  if (name === "" || Array.from(name).length > PROJECT_NAME_MAX || /\p{Cc}/u.test(name)) fail(code, "rename_project_config_name");
  return name;
}

// What is wrong with a typed project name, or null: one line of at most
// 80 characters, since it becomes a value in project.godot.
export function projectNameProblem(typed: string): "empty" | "invalid" | null {
  const name = typed.trim();
  if (name === "") return "empty";
  if (Array.from(name).length > PROJECT_NAME_MAX || /\p{Cc}/u.test(name)) return "invalid";
  return null;
}

// The Godot chosen for a project (`project_godot_engine`): null when the
// project opens with the included one.
export type ProjectEngineReport = { path: string; version: string; series: string; dotnet: boolean; missing: boolean };

export function readProjectEngineReport(v: unknown): ProjectEngineReport | null {
  if (v === null || v === undefined) return null;
  const code = "project_godot_engine_contract_invalid";
  if (!isRecord(v) || typeof v.path !== "string" || typeof v.version !== "string") fail(code, "project_godot_engine");
  return { path: v.path, version: v.version, series: typeof v.series === "string" ? v.series : "", dotnet: v.dotnet === true, missing: v.missing === true };
}
