// The rows of Home's project menu and why a row is unavailable. A row shows
// only when its caller offers a handler for it, so what this page cannot do
// for a project is left out rather than shown dead.
import { TEXT } from "../text/text";

export type ProjectMenuItemId =
  | "open"
  | "open_as_chat"
  | "new_chat"
  | "open_godot"
  | "show_folder"
  | "open_code_editor"
  | "open_terminal"
  | "rename"
  | "godot_version"
  | "uninstall"
  | "remove_from_list"
  | "delete";

export type ProjectMenuFacts = {
  browserTab: boolean;
  // Another action of the screen is under way.
  busy: boolean;
  hasFolder: boolean;
  // A game someone sent, which plays only.
  received: boolean;
  hasChat: boolean;
  // Words naming this computer's file manager and code editor, and the code
  // editor row's own reason (none found, still looking).
  revealLabel: string;
  codeEditorLabel: string;
  codeEditorReason: string | null;
  // The project's Godot, when known.
  engine: { version: string; own: boolean } | null;
  // Zembrook's additions are in the project.
  additions: boolean;
};

export type ProjectMenuEntry =
  | { kind: "item"; id: ProjectMenuItemId; label: string; detail: string | null; reason: string | null; destructive: boolean }
  | { kind: "separator"; key: string };

type Needs = { busy?: boolean; folder?: boolean; received?: string; chat?: boolean; own?: string | null };

// Reasons, in order: busy, no folder, the row's received-game words, then a
// chat that the row needs; last the row's own reason.
export function projectMenuReason(facts: ProjectMenuFacts, needs: Needs): string | null {
  const R = TEXT.projectMenu.reasons;
  if (needs.busy && facts.busy) return R.busy;
  if (needs.folder && !facts.hasFolder) return R.noFolder;
  if (needs.received && facts.received) return needs.received;
  if (needs.chat && !facts.hasChat) return R.needsChat;
  return needs.own ?? null;
}

export function engineDetail(engine: { version: string; own: boolean }): string {
  return engine.own ? TEXT.projectMenu.engineOwn(engine.version) : TEXT.projectMenu.engineIncluded(engine.version);
}

export function projectMenuEntries(facts: ProjectMenuFacts, offered: Partial<Record<ProjectMenuItemId, unknown>>): ProjectMenuEntry[] {
  const M = TEXT.projectMenu;
  const out: ProjectMenuEntry[] = [];
  const item = (id: ProjectMenuItemId, label: string, needs: Needs, detail: string | null = null, destructive = false) => {
    if (!offered[id] || label === "") return;
    out.push({ kind: "item", id, label, detail, reason: projectMenuReason(facts, needs), destructive });
  };
  const separator = (key: string) => {
    const last = out[out.length - 1];
    if (last && last.kind !== "separator") out.push({ kind: "separator", key });
  };
  const desktop = !facts.browserTab;
  item("open", M.open, { busy: true });
  if (desktop) item("open_as_chat", M.openAsChat, { busy: true, folder: true, chat: true });
  separator("opens");
  item("new_chat", M.newChat, { busy: true, folder: true, received: M.received.newChat });
  if (desktop) {
    item("open_godot", TEXT.chatTools.openWithoutZembrook, { busy: true, folder: true, received: M.received.openGodot, chat: true });
    item("show_folder", facts.revealLabel, { folder: true });
    item("open_code_editor", facts.codeEditorLabel, { folder: true, own: facts.codeEditorReason });
    item("open_terminal", TEXT.chatTools.openTerminal, { folder: true });
  }
  item("rename", M.rename, { busy: true, folder: true });
  separator("settings");
  if (desktop) {
    if (facts.engine) item("godot_version", M.godotVersion, { busy: true, folder: true }, engineDetail(facts.engine));
    if (facts.additions) item("uninstall", TEXT.projectRemoval.menuItem, { busy: true, chat: true });
    item("remove_from_list", TEXT.projectRemoval.removeFromList, { busy: true });
  }
  item("delete", facts.browserTab ? M.deleteGame : M.deleteProject, { busy: true, folder: true }, null, true);
  return out;
}
