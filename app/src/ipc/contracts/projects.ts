// Answers of the project commands.
import { fail, isRecord } from "./read";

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
