// The table of named commands: the palette, the menus and the sheet all read
// their labels, shortcuts and reasons from here.
import { TEXT } from "../text/text";

export type MenuName = "file" | "edit" | "view" | "go" | "window" | "help";

export type PageCommand = {
  id: string;
  menu: MenuName;
  group: number;
  label: string;
  shortcut: string | null;
  reason: string | null;
  keywords: readonly string[];
  run: () => void;
};

export type CommandContext = {
  screen: "home" | "chat" | "other";
  dock: boolean;
  activeProject: boolean;
  projectOpening: boolean;
  chatCount: number;
  browserTab?: boolean;
  run: (id: string) => void;
};

export function windowCommands(c: CommandContext): PageCommand[] {
  const L = TEXT.desktopMenu.commands;
  const R = TEXT.desktopMenu.reasons;
  const row = (id: string, menu: MenuName, group: number, shortcut: string | null, reason: string | null, keywords: string[]): PageCommand => ({
    id,
    menu,
    group,
    label: L[id],
    shortcut,
    reason,
    keywords,
    run: () => c.run(id),
  });
  const inChat = c.screen === "chat";
  const chatReason = !inChat ? R.openChatFirst : c.chatCount < 2 ? R.noOtherChat : null;
  return [
    row("new_chat", "file", 0, inChat ? "Ctrl+N" : null, c.activeProject ? null : R.openProjectFirst, ["chat", "conversation"]),
    row("new_project", "file", 0, c.screen === "home" ? "Ctrl+N" : null, null, ["create", "godot", "template", "game"]),
    row("open_project", "file", 0, inChat ? null : "Ctrl+O", c.projectOpening ? R.projectOpening : null, ["folder", "godot", "project.godot"]),
    row("import_project", "file", 0, c.screen === "home" ? "Ctrl+I" : null, c.projectOpening ? R.projectOpening : null, ["project.godot", "zip", "godot"]),
    row("settings", "file", 1, "Ctrl+,", null, ["preferences", "options"]),
    row("close_window", "file", 2, "Alt+F4", null, []),
    row("find_in_chat", "edit", 0, "Ctrl+F", inChat ? null : R.openChatFirst, ["search"]),
    row("command_palette", "view", 0, c.dock ? null : "Ctrl+Shift+P", null, ["commands", "actions"]),
    row("keyboard_shortcuts", "help", 0, null, null, ["keys", "shortcuts", "keybindings", "hotkeys"]),
    row("documentation", "help", 0, null, null, ["docs", "help", "manual"]),
    row("report_bug", "help", 1, null, null, ["issue", "discord"]),
    ...(c.dock ? [] : [row("send_feedback", "help", 1, null, null, ["feedback", "suggest"])]),
    ...(c.browserTab
      ? []
      : [row("open_logs_folder", "help", 1, null, null, ["logs", "explorer"]), row("check_for_updates", "help", 2, null, null, ["update", "version"])]),
    row("reload", "view", 9, null, null, []),
    row("go_home", "go", 0, null, c.screen === "home" ? R.onHome : null, ["projects"]),
    row("next_chat", "go", 1, "Ctrl+Tab", chatReason, []),
    row("previous_chat", "go", 1, "Ctrl+Shift+Tab", chatReason, []),
    row("minimize_window", "window", 0, null, null, []),
    row("maximize_window", "window", 0, null, null, []),
  ];
}

// The palette's matches: available commands whose label, menu name and
// keywords hold every term, best first.
export function paletteMatches(commands: readonly PageCommand[], query: string): PageCommand[] {
  const q = query.trim().toLowerCase();
  const terms = q.split(/\s+/).filter((t) => t !== "");
  const usable = commands.filter((c) => c.reason === null && c.id !== "command_palette");
  if (!terms.length) return usable;
  const scored: { c: PageCommand; score: number; i: number }[] = [];
  usable.forEach((c, i) => {
    const hay = [c.label, TEXT.desktopMenu.menus[c.menu], ...c.keywords].join(" ").toLowerCase();
    if (!terms.every((t) => hay.includes(t))) return;
    const label = c.label.toLowerCase();
    const score = label.startsWith(q) ? 0 : label.split(/[ (]/).some((w) => w.startsWith(terms[0])) ? 1 : 2;
    scored.push({ c, score, i });
  });
  return scored.sort((a, b) => a.score - b.score || a.i - b.i).map((s) => s.c);
}

export type ShortcutRow = { action: string; keys: string; when: string };
export type ShortcutGroup = { title: string; note: string; rows: readonly ShortcutRow[] };

export function filterShortcuts(groups: readonly ShortcutGroup[], query: string): ShortcutGroup[] {
  const terms = query.toLowerCase().split(/\s+/).filter((t) => t !== "");
  return groups
    .map((g) => ({
      ...g,
      rows: g.rows.filter((r) => {
        const hay = [r.action, r.keys || TEXT.desktopMenu.notBound, r.when].join(" ").toLowerCase();
        return terms.every((t) => hay.includes(t));
      }),
    }))
    .filter((g) => g.rows.length > 0);
}
