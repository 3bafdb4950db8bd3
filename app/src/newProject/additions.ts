// The question before a project opened from Home gets the program's editor
// plugin or play runtime: what the program's `project_additions` answer
// leads to, and the question's words.
//
// Today: a project whose engine is missing opens its chat in this window
// without starting an editor (the engine choice is not on the page yet).
import type { ProjectAdditions } from "../ipc/contracts/projects";
import { TEXT } from "../text/text";

export type AdditionsStep =
  // Ask first: `play` when the engine cannot load the editor plugin.
  | { do: "ask"; play: boolean }
  | { do: "editor" }
  | { do: "godot" }
  | { do: "window" };

export function additionsStep(a: ProjectAdditions): AdditionsStep {
  if (a.engine?.missing) return { do: "window" };
  if (a.engine && !a.engine.editorTools) return a.needsConsent && a.engine.playRuntime ? { do: "ask", play: true } : { do: "godot" };
  return a.needsConsent ? { do: "ask", play: false } : { do: "editor" };
}

// "files in <folder>" for a folder; items joined with ", " and " and ".
export function readOnlyLine(additions: { path: string; readOnly: boolean }[]): string | null {
  const items = additions.filter((a) => a.readOnly).map((a) => (/[\\/]$/.test(a.path) ? TEXT.projectOpen.additions.filesIn(a.path.replace(/[\\/]+$/, "")) : a.path));
  if (!items.length) return null;
  items[0] = items[0].charAt(0).toUpperCase() + items[0].slice(1);
  const joined = items.length === 1 ? items[0] : `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
  return TEXT.projectOpen.additions.readOnly(joined, items.length);
}
