// Opening what the user picked: a folder, a project.godot or a zipped project.
import { TEXT } from "../text/text";
import { fail, isRecord } from "../ipc/contracts/read";

export type OpenPath =
  | { kind: "folder" | "project-file"; folderPath: string }
  | { kind: "zip"; zipPath: string; folderPath: string | null; folderExists: boolean; projects: string[]; error: string | null }
  | { kind: "file" | "missing" };

export function readOpenPath(v: unknown): OpenPath {
  const code = "inspect_open_path_contract_invalid";
  if (!isRecord(v)) fail(code, "inspect_open_path");
  switch (v.kind) {
    case "folder":
    case "project-file":
      if (typeof v.folderPath !== "string" || v.folderPath === "") fail(code, "inspect_open_path");
      return { kind: v.kind, folderPath: v.folderPath };
    case "zip":
      // A zip whose name can name no folder answers a null folder.
      if (typeof v.zipPath !== "string" || (typeof v.folderPath !== "string" && v.folderPath !== null) || typeof v.folderExists !== "boolean") fail(code, "inspect_open_path");
      if (!Array.isArray(v.projects) || !v.projects.every((p) => typeof p === "string")) fail(code, "inspect_open_path");
      return { kind: "zip", zipPath: v.zipPath, folderPath: v.folderPath, folderExists: v.folderExists, projects: v.projects, error: typeof v.error === "string" ? v.error : null };
    case "file":
    case "missing":
      return { kind: v.kind };
    default:
      return fail(code, "inspect_open_path");
  }
}

export function readUnpackedFolder(v: unknown): string {
  if (typeof v !== "string" || v === "") fail("unpack_project_zip_contract_invalid", "unpack_project_zip");
  return v;
}

export function baseName(path: string): string {
  return path.split(/[\\/]+/).filter((p) => p !== "").pop() ?? path;
}

// What an inspected path leads to: a folder to open, the zip to unpack (with
// a choice among several projects), the question for a zip whose folder is
// already there, or a refusal line.
export type IntakeStep =
  | { do: "open"; folderPath: string }
  | { do: "ask-existing"; zipPath: string; folderPath: string }
  | { do: "unpack"; zipPath: string; choices: string[] }
  | { do: "refuse"; line: string };

export function intakeStep(path: string, inspected: OpenPath): IntakeStep {
  const N = TEXT.newProject;
  const name = baseName(path);
  switch (inspected.kind) {
    case "folder":
    case "project-file":
      return { do: "open", folderPath: inspected.folderPath };
    case "zip":
      if (inspected.error !== null) return { do: "refuse", line: N.zipUnreadable(name) };
      if (inspected.projects.length === 0) return { do: "refuse", line: N.zipNoProject(name) };
      // Unpacking would not write over it: the user picks that folder or nothing.
      if (inspected.folderExists && inspected.folderPath !== null) return { do: "ask-existing", zipPath: inspected.zipPath, folderPath: inspected.folderPath };
      return { do: "unpack", zipPath: inspected.zipPath, choices: inspected.projects.length > 1 ? inspected.projects : [] };
    case "missing":
      return { do: "refuse", line: N.pathMissing(name) };
    case "file":
      return { do: "refuse", line: N.notAProject(name) };
  }
}

// The folder of the chosen project inside the unpacked one.
export function chosenFolder(unpacked: string, choice: string): string {
  const sep = unpacked.includes("\\") ? "\\" : "/";
  const rel = choice.replace(/[\\/]?project\.godot$/, "").replace(/^[\\/]+|[\\/]+$/g, "");
  return rel === "" ? unpacked : `${unpacked.replace(/[\\/]+$/, "")}${sep}${rel.split(/[\\/]+/).join(sep)}`;
}

// The folder a path sits in ("/" for the root; the path itself when it names
// no parent).
export function parentFolder(path: string): string {
  const trimmed = path.length > 1 ? path.replace(/[\\/]+$/, "") : path;
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return path;
  if (cut === 0) return trimmed[0];
  // C:\games keeps its drive's root.
  if (cut === 2 && /^[A-Za-z]:/.test(trimmed)) return trimmed.slice(0, 3);
  return trimmed.slice(0, cut);
}
