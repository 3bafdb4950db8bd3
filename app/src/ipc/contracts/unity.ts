// The program's answers about Unity projects: a folder's facts, the
// projects Unity Hub knows, and the outcome of an import.
import { fail, isRecord } from "./read";

export type UnityFacts = { unityVersion: string };

// Null for a folder that holds no Unity project.
export function readUnityFacts(v: unknown): UnityFacts | null {
  const code = "unity_project_facts_contract_invalid";
  if (!isRecord(v) || typeof v.unityProject !== "boolean") fail(code, "unity_project_facts");
  if (!v.unityProject) return null;
  if (typeof v.unityVersion !== "string") fail(code, "unity_project_facts");
  return { unityVersion: v.unityVersion.trim() || "unknown" };
}

export type UnityHubProject = { name: string; version: string; path: string };

// Rows without a path are left out; a name or version missing reads empty.
export function readUnityHubProjects(v: unknown): UnityHubProject[] {
  if (!Array.isArray(v)) fail("unity_hub_projects_contract_invalid", "unity_hub_projects");
  return v.flatMap((p) => {
    if (!isRecord(p) || typeof p.path !== "string" || p.path === "") return [];
    return [{ name: typeof p.name === "string" ? p.name : "", version: typeof p.version === "string" ? p.version : "", path: p.path }];
  });
}

export type UnityImport = { kind: "done"; projectPath: string } | { kind: "failed"; stopped: boolean; message: string | null; projectPath: string | null };

export function readUnityImport(v: unknown): UnityImport {
  const code = "convert_unity_project_contract_invalid";
  if (!isRecord(v)) fail(code, "convert_unity_project");
  if ("failed" in v) {
    const f = v.failed;
    if (!isRecord(f) || typeof v.stopped !== "boolean") fail(code, "convert_unity_project");
    const message = typeof f.message === "string" && f.message.trim() !== "" ? f.message.trim() : null;
    const projectPath = typeof f.projectPath === "string" && f.projectPath !== "" ? f.projectPath : null;
    return { kind: "failed", stopped: v.stopped, message, projectPath };
  }
  if (typeof v.projectPath !== "string" || v.projectPath === "") fail(code, "convert_unity_project");
  return { kind: "done", projectPath: v.projectPath };
}
