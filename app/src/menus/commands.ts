// The table of named commands: the app menu, the help menu, the palette and
// the shortcut sheet all read their labels, shortcuts and reasons from here,
// so a command reads the same wherever it shows. A row is in a table only
// when its caller offers a handler for it: what the page cannot do yet is
// left out rather than shown dead.
import { TEXT } from "../text/text";
import type { ShortcutGroupText, ShortcutRowText } from "../text/menus";

export type MenuName = "file" | "edit" | "view" | "go" | "window" | "help" | "ship" | "project";

export type Command = {
  id: string;
  menu: MenuName;
  // Rows of different groups get a separator between them; none reads as 0.
  group?: number;
  label: string;
  icon?: string;
  shortcut?: string;
  detail?: string;
  // When set the command is unavailable, and this says why.
  disabledReason?: string;
  keywords: readonly string[];
  run: () => void;
};

export type CommandHost = "app-window" | "editor-dock" | "editor-screen" | "browser-tab";

export type WindowCommandState = {
  host: CommandHost;
  screen: "home" | "chat" | "other";
  activeProject: boolean;
  projectOpening: boolean;
  chatCount: number;
  // A current announcement exists ("What's new" can reopen it).
  announcement: boolean;
};

export type WindowCommandId =
  | "new_chat"
  | "new_project"
  | "open_project"
  | "import_project"
  | "settings"
  | "connectors"
  | "close_window"
  | "find_in_chat"
  | "command_palette"
  | "reload"
  | "go_home"
  | "next_chat"
  | "previous_chat"
  | "minimize_window"
  | "maximize_window";

export type HelpCommandId =
  | "keyboard_shortcuts"
  | "documentation"
  | "report_bug"
  | "report_content"
  | "send_feedback"
  | "send_logs"
  | "open_logs_folder"
  | "whats_new"
  | "check_for_updates"
  | "about";

export type ProjectCommandId =
  | "open_ship"
  | "export_windows"
  | "export_macos"
  | "export_linux"
  | "export_web"
  | "share_playtest"
  | "playtests"
  | "steam_page"
  | "website"
  | "growth"
  | "video_studio"
  | "social_posts"
  | "ads"
  | "open_brief"
  | "connect_agent"
  | "plugins"
  | "open_godot"
  | "show_folder"
  | "open_code_editor"
  | "open_terminal"
  | "continue_in_terminal"
  | "move_chat_to_window"
  | "move_chat_to_editor";

export type Handlers<Id extends string> = Partial<Record<Id, () => void>>;

const L = () => TEXT.desktopMenu.commands;
const R = () => TEXT.desktopMenu.reasons;

type Row<Id extends string> = {
  id: Id;
  menu: MenuName;
  group: number;
  label: string;
  shortcut?: string | null;
  detail?: string | null;
  reason?: string | null;
  keywords: readonly string[];
};

// Rows with a handler become commands; the others are left out.
function offered<Id extends string>(rows: readonly Row<Id>[], handlers: Handlers<Id>): Command[] {
  const out: Command[] = [];
  for (const r of rows) {
    const run = handlers[r.id];
    if (!run) continue;
    const c: Command = { id: r.id, menu: r.menu, group: r.group, label: r.label, keywords: r.keywords, run };
    if (r.shortcut) c.shortcut = r.shortcut;
    if (r.detail) c.detail = r.detail;
    if (r.reason) c.disabledReason = r.reason;
    out.push(c);
  }
  return out;
}

export function helpCommands(state: Pick<WindowCommandState, "host" | "announcement">, handlers: Handlers<HelpCommandId>): Command[] {
  const tab = state.host === "browser-tab";
  const dock = state.host === "editor-dock";
  const rows: Row<HelpCommandId>[] = [
    { id: "keyboard_shortcuts", menu: "help", group: 0, label: L().keyboard_shortcuts, keywords: ["keys", "keybindings", "hotkeys"] },
    { id: "documentation", menu: "help", group: 0, label: L().documentation, keywords: ["docs", "help", "manual"] },
    { id: "report_bug", menu: "help", group: 1, label: L().report_bug, keywords: ["issue", "discord"] },
    { id: "report_content", menu: "help", group: 1, label: L().report_content, keywords: [] },
    { id: "send_feedback", menu: "help", group: 1, label: L().send_feedback, keywords: ["feedback", "suggest"] },
    { id: "send_logs", menu: "help", group: 1, label: L().send_logs, keywords: ["logs", "diagnostics"] },
    ...(tab ? [] : [{ id: "open_logs_folder", menu: "help", group: 1, label: L().open_logs_folder, keywords: ["logs", "explorer"] } as const]),
    ...(state.announcement && !dock ? [{ id: "whats_new", menu: "help", group: 2, label: L().whats_new, keywords: [] } as const] : []),
    ...(tab ? [] : [{ id: "check_for_updates", menu: "help", group: 2, label: L().check_for_updates, keywords: ["update", "version"] } as const]),
    ...(tab ? [] : [{ id: "about", menu: "help", group: 2, label: L().about, keywords: ["version", "commit", "godot", "webview2"] } as const]),
  ];
  return offered(rows, handlers);
}

function windowRows(s: WindowCommandState): Row<WindowCommandId>[] {
  const inChat = s.screen === "chat";
  const onHome = s.screen === "home";
  const chatStep = !inChat ? R().openChatFirst : s.chatCount < 2 ? R().noOtherChat : null;
  const opening = s.projectOpening ? R().projectOpening : null;
  return [
    { id: "new_chat", menu: "file", group: 0, label: L().new_chat, shortcut: inChat ? "Ctrl+N" : null, reason: s.activeProject ? null : R().openProjectFirst, keywords: ["chat", "conversation"] },
    { id: "new_project", menu: "file", group: 0, label: L().new_project, shortcut: onHome ? "Ctrl+N" : null, keywords: ["create", "godot", "template", "game"] },
    { id: "open_project", menu: "file", group: 0, label: L().open_project, shortcut: inChat ? null : "Ctrl+O", reason: opening, keywords: ["folder", "godot", "project.godot"] },
    { id: "import_project", menu: "file", group: 0, label: L().import_project, shortcut: onHome ? "Ctrl+I" : null, reason: opening, keywords: ["project.godot", "zip", "godot"] },
    { id: "settings", menu: "file", group: 1, label: L().settings, shortcut: "Ctrl+,", keywords: ["preferences", "options"] },
    { id: "connectors", menu: "file", group: 1, label: L().connectors, keywords: ["claude", "chatgpt", "mcp", "api key", "byok", "agent"] },
    { id: "close_window", menu: "file", group: 2, label: L().close_window, shortcut: "Alt+F4", keywords: [] },
    { id: "find_in_chat", menu: "edit", group: 0, label: L().find_in_chat, shortcut: "Ctrl+F", reason: inChat ? null : R().openChatFirst, keywords: ["search"] },
    // In the editor's dock the key is Godot's own palette.
    { id: "command_palette", menu: "view", group: 0, label: L().command_palette, shortcut: s.host === "editor-dock" ? null : "Ctrl+Shift+P", keywords: ["commands", "actions"] },
    { id: "reload", menu: "view", group: 9, label: L().reload, keywords: [] },
    { id: "go_home", menu: "go", group: 0, label: L().go_home, reason: onHome ? R().onHome : null, keywords: ["projects"] },
    { id: "next_chat", menu: "go", group: 1, label: L().next_chat, shortcut: "Ctrl+Tab", reason: chatStep, keywords: [] },
    { id: "previous_chat", menu: "go", group: 1, label: L().previous_chat, shortcut: "Ctrl+Shift+Tab", reason: chatStep, keywords: [] },
    { id: "minimize_window", menu: "window", group: 0, label: L().minimize_window, keywords: [] },
    { id: "maximize_window", menu: "window", group: 0, label: L().maximize_window, keywords: [] },
  ];
}

function browserRows(s: WindowCommandState): Row<WindowCommandId>[] {
  const inChat = s.screen === "chat";
  const chatStep = !inChat ? R().openChatFirst : s.chatCount < 2 ? R().noOtherChat : null;
  return [
    { id: "new_project", menu: "file", group: 0, label: L().new_game, keywords: ["create", "project", "game", "idea"] },
    { id: "new_chat", menu: "file", group: 0, label: L().new_chat, reason: s.activeProject ? null : R().openProjectFirst, keywords: ["chat", "conversation"] },
    { id: "settings", menu: "file", group: 1, label: L().settings, shortcut: "Ctrl+,", keywords: ["preferences", "options"] },
    { id: "find_in_chat", menu: "edit", group: 0, label: L().find_in_chat, shortcut: "Ctrl+F", reason: inChat ? null : R().openChatFirst, keywords: ["search"] },
    { id: "command_palette", menu: "view", group: 0, label: L().command_palette, shortcut: "Ctrl+Shift+P", keywords: ["commands", "actions"] },
    { id: "go_home", menu: "go", group: 0, label: L().go_home, reason: s.screen === "home" ? R().onHome : null, keywords: ["projects", "games"] },
    { id: "next_chat", menu: "go", group: 1, label: L().next_chat, reason: chatStep, keywords: [] },
    { id: "previous_chat", menu: "go", group: 1, label: L().previous_chat, reason: chatStep, keywords: [] },
  ];
}

// The window table (the browser table in a browser tab), then the help rows.
export function buildWindowCommands(state: WindowCommandState, handlers: Handlers<WindowCommandId | HelpCommandId>): Command[] {
  const rows = state.host === "browser-tab" ? browserRows(state) : windowRows(state);
  return [...offered(rows, handlers), ...helpCommands(state, handlers)];
}

export type ProjectCommandState = {
  // Labels that name this computer's file manager and code editor.
  revealLabel?: string;
  codeEditorLabel?: string;
  // Reasons, by row; one reason covers all four export rows.
  reasons?: Partial<Record<ProjectCommandId | "export", string | null>>;
};

const EXPORT_TARGETS = [
  ["export_windows", "windows"],
  ["export_macos", "macos"],
  ["export_linux", "linux"],
  ["export_web", "web"],
] as const;

// The current chat's project rows, each present only when offered.
export function buildProjectCommands(state: ProjectCommandState, handlers: Handlers<ProjectCommandId>): Command[] {
  const P = TEXT.projectCommands;
  const why = (id: ProjectCommandId | "export") => state.reasons?.[id] ?? null;
  const ship = (id: ProjectCommandId, label: string, keywords: readonly string[] = []): Row<ProjectCommandId> => ({ id, menu: "ship", group: 0, label, reason: why(id), keywords });
  const project = (id: ProjectCommandId, label: string, keywords: readonly string[], shortcut: string | null = null): Row<ProjectCommandId> => ({
    id,
    menu: "project",
    group: 0,
    label,
    shortcut,
    reason: why(id),
    keywords,
  });
  const rows: Row<ProjectCommandId>[] = [
    ship("open_ship", P.openShip),
    ...EXPORT_TARGETS.map(([id, target]): Row<ProjectCommandId> => ({ ...ship(id, P.exportFor(P.targets[target]), ["build", "exe", "release"]), reason: why("export") })),
    ship("share_playtest", P.sharePlaytest),
    ship("playtests", P.playtests),
    ship("steam_page", P.steamPage),
    ship("website", P.website),
    ship("growth", P.growth),
    ship("video_studio", P.videoStudio),
    ship("social_posts", P.socialPosts),
    ship("ads", P.ads),
    project("open_brief", L().open_brief, ["game-brief.md", "plan"]),
    project("connect_agent", L().connect_agent, ["claude code", "codex", "agent"]),
    project("plugins", L().plugins, ["add-on", "addon", "asset library"]),
    project("open_godot", L().open_godot, ["godot", "editor"]),
    project("show_folder", state.revealLabel ?? "", ["folder", "explorer", "finder"]),
    project("open_code_editor", state.codeEditorLabel ?? "", ["code", "editor", "vs code"]),
    project("open_terminal", L().open_terminal, ["shell", "powershell", "console"], "Ctrl+`"),
    project("continue_in_terminal", L().continue_in_terminal, ["claude", "resume"]),
    project("move_chat_to_window", L().move_chat_to_window, []),
    project("move_chat_to_editor", L().move_chat_to_editor, []),
  ];
  // A row must have words to show; one without a label is not offered.
  return offered(
    rows.filter((r) => r.label !== ""),
    handlers,
  );
}

export type BrowserGameCommandId = "rename_game" | "download_web_build" | "download_project" | "delete_game";

// The open game's rows in a browser tab. The web build's row waits for a
// build; the desktop program's rows come with the screens they open.
export function buildBrowserGameCommands(state: { webBuilt: boolean }, handlers: Handlers<BrowserGameCommandId>): Command[] {
  const rows: Row<BrowserGameCommandId>[] = [
    { id: "rename_game", menu: "project", group: 0, label: L().rename_game, keywords: ["name"] },
    { id: "download_web_build", menu: "project", group: 0, label: L().download_web_build, reason: state.webBuilt ? null : TEXT.projectMenu.reasons.nothingBuilt, keywords: ["export", "html5", "zip"] },
    { id: "download_project", menu: "project", group: 0, label: L().download_project, keywords: ["zip", "godot", "files"] },
    { id: "delete_game", menu: "project", group: 0, label: L().delete_game, keywords: ["remove"] },
  ];
  return offered(rows, handlers);
}

const PALETTE_FIRST = ["open_code_editor", "open_terminal", "continue_in_terminal"];

// The palette's list: the project's editor and terminal rows, the window
// table, then the rest of the project rows.
export function paletteOrder(projectRows: readonly Command[], windowRows: readonly Command[]): Command[] {
  const first = PALETTE_FIRST.flatMap((id) => projectRows.filter((c) => c.id === id));
  const rest = projectRows.filter((c) => !PALETTE_FIRST.includes(c.id));
  return [...first, ...windowRows, ...rest];
}

export type MenuRow = { command: Command; separatorBefore: boolean };

// A menu's rows in table order; a separator goes where the group changes.
export function menuRows(commands: readonly Command[], menu: MenuName): MenuRow[] {
  const mine = commands.filter((c) => c.menu === menu);
  return mine.map((command, i) => ({ command, separatorBefore: i > 0 && (command.group ?? 0) !== (mine[i - 1].group ?? 0) }));
}

// The palette's matches: available commands (the palette's own aside) whose
// label, menu name and keywords hold every term, best first. Terms are
// matched as plain text.
export function paletteMatches(commands: readonly Command[], query: string): Command[] {
  const q = query.trim().toLowerCase();
  const terms = q.split(/\s+/).filter((t) => t !== "");
  const usable = commands.filter((c) => c.disabledReason === undefined && c.id !== "command_palette");
  if (!terms.length) return usable;
  const scored: { c: Command; score: number; i: number }[] = [];
  usable.forEach((c, i) => {
    const hay = [c.label, TEXT.desktopMenu.menus[c.menu], ...c.keywords].join(" ").toLowerCase();
    if (!terms.every((t) => hay.includes(t))) return;
    const label = c.label.toLowerCase();
    const score = label.startsWith(q) ? 0 : label.split(/[ (]/).some((w) => w.startsWith(terms[0])) ? 1 : 2;
    scored.push({ c, score, i });
  });
  return scored.sort((a, b) => a.score - b.score || a.i - b.i).map((s) => s.c);
}

// ---- the shortcut sheet ----------------------------------------------------

export type ShortcutRow = ShortcutRowText;
export type ShortcutGroup = ShortcutGroupText;

// The sheet's groups for a host: three in Zembrook's window, the dock and the
// editor screen; in a browser tab the first two, retitled, without the rows
// that only the desktop program has.
export function shortcutGroups(host: CommandHost): ShortcutGroup[] {
  const S = TEXT.shortcuts;
  if (host !== "browser-tab") return [S.window, S.chat, S.editor];
  const web = (g: ShortcutGroup, t: { title: string; note: string }): ShortcutGroup => ({ ...t, rows: g.rows.filter((r) => !r.desktopOnly) });
  return [web(S.window, S.browserTitles.window), web(S.chat, S.browserTitles.chat)];
}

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

// ---- usage -----------------------------------------------------------------

export type PressPlace = "app_menu" | "help_menu" | "command_palette";
export type ReportPress = (id: string, place: PressPlace) => void;
