// Godot's own list of recent projects as the open menu and Home show it.
import { fail, isRecord } from "../ipc/contracts/read";
import { baseName } from "./intake";

export type RecentProject = { folderPath: string; name: string | null; favorite: boolean };
export type RecentList = { state: "reading" } | { state: "failed" } | { state: "ready"; projects: RecentProject[] };

// Rows in the menu itself; the rest go under "More".
export const RECENT_MENU_ROWS = 8;

export function readRecentProjects(v: unknown): RecentProject[] {
  const code = "godot_recent_projects_contract_invalid";
  if (!Array.isArray(v)) fail(code, "godot_recent_projects");
  const seen = new Set<string>();
  return v.flatMap((p) => {
    if (!isRecord(p) || typeof p.folderPath !== "string" || typeof p.favorite !== "boolean" || (p.name != null && typeof p.name !== "string")) fail(code, "godot_recent_projects");
    if (p.folderPath === "" || seen.has(p.folderPath)) return [];
    seen.add(p.folderPath);
    const name = typeof p.name === "string" && p.name.trim() !== "" ? p.name.trim() : null;
    return [{ folderPath: p.folderPath, name, favorite: p.favorite }];
  });
}

// The project's name, else its folder's name.
export function recentLabel(p: RecentProject): string {
  return p.name ?? baseName(p.folderPath);
}

// A folder shortened to its last two parts.
export function shortFolder(path: string): string {
  const sep = path.includes("\\") && !path.includes("/") ? "\\" : "/";
  const parts = path.split(/[\\/]+/).filter((s) => s !== "");
  if (parts.length <= 3) return path;
  return `…${sep}${parts.slice(-2).join(sep)}`;
}
