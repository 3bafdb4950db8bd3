// Which Godot a project opens with, and the Godots it can be changed to.
import { TEXT } from "../text/text";
import type { GodotEngine } from "../ipc/contracts/settings";
import type { ProjectEngineReport } from "../ipc/contracts/projects";

export const ENGINE_CHOICES_MAX = 5;

// The included Godot's version as shown: its first three numeric parts.
export function godotRelease(version: string): string {
  const parts = version.split(".").map((p) => /^\d+/.exec(p)?.[0] ?? null);
  const numbers: string[] = [];
  for (const p of parts) {
    if (p === null || numbers.length === 3) break;
    numbers.push(p);
  }
  return numbers.join(".") || version;
}

// What the project opens with: its own Godot when one is chosen and can be
// read, else the included one; null while neither is known.
export function projectEngineFact(report: ProjectEngineReport | null, included: string | null): { version: string; own: boolean } | null {
  if (report && !report.missing && report.version !== "") return { version: report.version, own: true };
  if (report) return null;
  return included ? { version: included, own: false } : null;
}

export type EngineChoice = { path: string; label: string };

// Up to five found Godots; two alike are told apart by where they are.
export function engineChoices(engines: readonly GodotEngine[], shorten: (path: string) => string): EngineChoice[] {
  const E = TEXT.projectMenu.engine;
  const found = engines.filter((e) => e.source !== "bundled" && !e.missing).slice(0, ENGINE_CHOICES_MAX);
  const labels = found.map((e) => E.choice(e.version, e.dotnet));
  return found.map((e, i) => ({
    path: e.path,
    label: labels.filter((l) => l === labels[i]).length > 1 ? E.told(labels[i], shorten(e.path)) : labels[i],
  }));
}
