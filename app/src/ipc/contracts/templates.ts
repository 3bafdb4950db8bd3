// The template catalogue and the template download's progress.
//
// `templates_list` hands on the cloud service's reply: {templates: [...]}.
// The program checks the six members it needs to make a project (id,
// version, digest, archive path, kind, name); the page shows besides them the
// archive's size, the Godot version and the script language when the
// service gives them (`sizeBytes`, `godotVersion`, `language`). An entry
// without a usable request is left out; a reply without a list is
// "templates_list_contract_invalid".
import { fail, isRecord, isWhole, trimmedOrNull } from "./read";
import type { TemplateCreateRequest } from "../generated/commands";

export type TemplateKind = "2d" | "3d";

export type TemplateEntry = {
  id: string;
  name: string;
  version: string;
  sha256: string;
  archivePath: string;
  worldKind: TemplateKind;
  sizeBytes: number | null;
  godotVersion: string | null;
  language: string | null;
};

const ID = /^[a-z0-9-]{1,64}$/;
const SHA256 = /^[0-9a-f]{64}$/;
// A catalogue larger than this is cut: the dialog lists, it does not page.
export const MAX_TEMPLATES = 200;

function readEntry(v: unknown): TemplateEntry | null {
  if (!isRecord(v)) return null;
  const { id, version, sha256, archivePath, worldKind } = v;
  const name = trimmedOrNull(v.name);
  if (typeof id !== "string" || !ID.test(id) || typeof version !== "string" || !ID.test(version)) return null;
  if (typeof sha256 !== "string" || !SHA256.test(sha256) || typeof archivePath !== "string" || archivePath === "") return null;
  if ((worldKind !== "2d" && worldKind !== "3d") || name === null) return null;
  return {
    id,
    name,
    version,
    sha256,
    archivePath,
    worldKind,
    sizeBytes: isWhole(v.sizeBytes) ? v.sizeBytes : null,
    godotVersion: trimmedOrNull(v.godotVersion),
    language: trimmedOrNull(v.language),
  };
}

export function readTemplateCatalogue(v: unknown): TemplateEntry[] {
  if (!isRecord(v) || !Array.isArray(v.templates)) fail("templates_list_contract_invalid", "templates_list");
  const out: TemplateEntry[] = [];
  const seen = new Set<string>();
  for (const raw of v.templates) {
    const t = readEntry(raw);
    if (!t || seen.has(t.id)) continue;
    seen.add(t.id);
    out.push(t);
    if (out.length >= MAX_TEMPLATES) break;
  }
  return out;
}

// The request the program checks before it downloads anything.
export function templateRequest(t: TemplateEntry): TemplateCreateRequest {
  return { id: t.id, name: t.name, version: t.version, sha256: t.sha256, archivePath: t.archivePath, worldKind: t.worldKind };
}

export type TemplateStep = "download" | "unpack" | "import";
export type TemplateProgress = { id: string; step: TemplateStep; received: number; total: number | null };

// "template-download-progress": a step other than unpack or import is the
// download. Null for a payload of another shape.
export function readTemplateProgress(v: unknown): TemplateProgress | null {
  if (!isRecord(v) || typeof v.id !== "string" || typeof v.step !== "string" || !isWhole(v.received)) return null;
  const step: TemplateStep = v.step === "unpack" || v.step === "import" ? v.step : "download";
  const total = isWhole(v.total) ? v.total : null;
  return { id: v.id, step, received: v.received, total };
}
