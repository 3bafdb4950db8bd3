// Answers behind a project's notices and its uninstall: the reconciliation
// report of the chat's project, the removal plan and the removal's outcome.
import { fail, isRecord } from "./read";

export type StageConflict = { kind: string; path: string; detail: string };
export type Reconciliation = { status: "stage_owned_conflict" | "clean"; conflicts: StageConflict[] };

// At most this many conflicts are kept: the notice lists each one.
export const CONFLICTS_KEPT = 200;

export function readReconciliation(v: unknown, command: "reconcile_project" | "reconcile_keep_changes" = "reconcile_project"): Reconciliation {
  const code = `${command}_contract_invalid`;
  // The program answers the report as JSON text; a parsed object is read the same way.
  let r = v;
  if (typeof r === "string") {
    try {
      r = JSON.parse(r) as unknown;
    } catch {
      fail(code, command);
    }
  }
  if (!isRecord(r) || r.schemaVersion !== "zembrook.localStageReconciliation.v1") fail(code, command);
  if (r.status !== "stage_owned_conflict" && r.status !== "clean") fail(code, command);
  if (!Array.isArray(r.conflicts)) fail(code, command);
  const conflicts = r.conflicts.slice(0, CONFLICTS_KEPT).map((c) => {
    if (!isRecord(c) || typeof c.kind !== "string" || typeof c.path !== "string" || typeof c.detail !== "string") fail(code, command);
    return { kind: c.kind, path: c.path, detail: c.detail };
  });
  return { status: r.status, conflicts };
}

export type RemovalPlan = {
  removable: boolean;
  projectName: string | null;
  removes: string[];
  restores: string[];
  blocks: string[];
  stagedAddons: string[];
  emptyFolders: string[];
  lines: string[];
  repositorySettings: string[];
  hooks: string[];
  kept: string[];
  readOnly: string[];
  references: { file: string; uses: string }[];
  lfsKept: boolean;
  world: boolean;
};

const PLAN_LISTS = ["removes", "restores", "blocks", "stagedAddons", "emptyFolders", "lines", "repositorySettings", "hooks", "kept", "readOnly"] as const;

export function readRemovalPlan(v: unknown): RemovalPlan {
  const code = "project_removal_plan_contract_invalid";
  if (!isRecord(v) || typeof v.removable !== "boolean") fail(code, "project_removal_plan");
  const lists = {} as Record<(typeof PLAN_LISTS)[number], string[]>;
  for (const k of PLAN_LISTS) {
    const list = v[k] ?? [];
    if (!Array.isArray(list) || !list.every((x) => typeof x === "string")) fail(code, "project_removal_plan");
    lists[k] = list;
  }
  const refs = v.references ?? [];
  if (!Array.isArray(refs)) fail(code, "project_removal_plan");
  const references = refs.map((r) => {
    if (!isRecord(r) || typeof r.file !== "string" || typeof r.uses !== "string") fail(code, "project_removal_plan");
    return { file: r.file, uses: r.uses };
  });
  const name = typeof v.projectName === "string" ? v.projectName.trim() : "";
  return { removable: v.removable, projectName: name === "" ? null : name, ...lists, references, lfsKept: v.lfsKept === true, world: v.world === true };
}

export type RemovalResult = { removed: string[]; kept: string[]; restored: string[]; lfsKept: boolean };

export function readRemovalResult(v: unknown): RemovalResult {
  const code = "remove_zembrook_from_project_contract_invalid";
  const strings = (x: unknown) => Array.isArray(x) && x.every((s) => typeof s === "string");
  if (!isRecord(v) || !strings(v.removed) || !strings(v.kept)) fail(code, "remove_zembrook_from_project");
  if (v.restored !== undefined && !strings(v.restored)) fail(code, "remove_zembrook_from_project");
  return { removed: v.removed, kept: v.kept, restored: (v.restored) ?? [], lfsKept: v.lfsKept === true };
}
