import { describe, expect, test, vi } from "vitest";
import {
  buildProjectCommands,
  buildWindowCommands,
  filterShortcuts,
  menuRows,
  paletteMatches,
  paletteOrder,
  shortcutGroups,
  type Command,
  type HelpCommandId,
  type Handlers,
  type WindowCommandId,
  type WindowCommandState,
} from "./commands";
import { submenuSideOffset } from "./Zb";
import { onEditorCommand, sayEditorCommand } from "./editorCommands";
import { applyEditorPageMessage } from "../host/editorChannel";

const home: WindowCommandState = { host: "app-window", screen: "home", activeProject: false, projectOpening: false, chatCount: 0, announcement: false };
const ALL: (WindowCommandId | HelpCommandId)[] = [
  "new_chat",
  "new_project",
  "open_project",
  "import_project",
  "settings",
  "connectors",
  "close_window",
  "find_in_chat",
  "command_palette",
  "reload",
  "go_home",
  "next_chat",
  "previous_chat",
  "minimize_window",
  "maximize_window",
  "keyboard_shortcuts",
  "documentation",
  "report_bug",
  "report_content",
  "send_feedback",
  "send_logs",
  "open_logs_folder",
  "whats_new",
  "check_for_updates",
  "about",
];
const every: Handlers<WindowCommandId | HelpCommandId> = Object.fromEntries(ALL.map((id) => [id, () => {}]));
const ids = (cs: readonly Command[]) => cs.map((c) => c.id);
const byId = (cs: readonly Command[], id: string) => cs.find((c) => c.id === id);

describe("palette matching", () => {
  const table = buildWindowCommands(home, every);

  test("an empty query lists every available command but the palette itself, in order", () => {
    const all = paletteMatches(table, "  ");
    expect(ids(all)).toEqual(ids(table.filter((c) => c.disabledReason === undefined && c.id !== "command_palette")));
    expect(ids(all)).not.toContain("new_chat");
    expect(ids(all)).not.toContain("go_home");
  });

  test.each([
    ["zip", ["import_project"]],
    [".godot", ["open_project", "import_project"]],
    ["(", []],
    [".*", []],
    ["new chat", []],
    ["NEW   proj", ["new_project"]],
    ["help logs", ["send_logs", "open_logs_folder"]],
  ])("%j on Home", (q, want) => {
    expect(ids(paletteMatches(table, q))).toEqual(want);
  });

  test("a label starting with the query comes before a later word, then anything else", () => {
    const c = (id: string, label: string, keywords: string[] = []): Command => ({ id, menu: "file", label, keywords, run: () => {} });
    const rows = [c("a", "Asset store", ["set"]), c("b", "Open settings file"), c("s", "Settings…"), c("off", "Set off", []), c("x", "Setup")];
    rows[3].disabledReason = "No.";
    expect(ids(paletteMatches(rows, "set"))).toEqual(["s", "x", "b", "a"]);
  });

  test("in a chat New chat matches but New project does not; one chat gives the step's reason", () => {
    const chat = buildWindowCommands({ ...home, screen: "chat", activeProject: true, chatCount: 1 }, every);
    expect(ids(paletteMatches(chat, "new chat"))).toEqual(["new_chat"]);
    expect(byId(chat, "next_chat")?.disabledReason).toBe("There is no other chat to switch to.");
    expect(byId(chat, "new_chat")?.shortcut).toBe("Ctrl+N");
    expect(byId(chat, "open_project")?.shortcut).toBeUndefined();
  });
});

describe("tables", () => {
  test("rows without a handler are left out", () => {
    const t = buildWindowCommands(home, { settings: () => {}, documentation: () => {} });
    expect(ids(t)).toEqual(["settings", "documentation"]);
  });

  test("the browser tab has its own table and only the help rows it can run", () => {
    const t = buildWindowCommands({ ...home, host: "browser-tab", announcement: true }, every);
    expect(ids(t)).toEqual([
      "new_project",
      "new_chat",
      "settings",
      "find_in_chat",
      "command_palette",
      "go_home",
      "next_chat",
      "previous_chat",
      "keyboard_shortcuts",
      "documentation",
      "report_bug",
      "report_content",
      "send_feedback",
      "send_logs",
      "whats_new",
    ]);
    expect(byId(t, "new_project")?.label).toBe("New game");
    expect(byId(t, "next_chat")?.shortcut).toBeUndefined();
  });

  test("in the editor dock the palette has no key and What's new is not offered", () => {
    const t = buildWindowCommands({ ...home, host: "editor-dock", announcement: true }, every);
    expect(byId(t, "command_palette")?.shortcut).toBeUndefined();
    expect(ids(t)).not.toContain("whats_new");
    expect(ids(buildWindowCommands({ ...home, announcement: true }, every))).toContain("whats_new");
  });

  test("a project opening holds Open and Import with one reason", () => {
    const t = buildWindowCommands({ ...home, projectOpening: true }, every);
    expect([byId(t, "open_project")?.disabledReason, byId(t, "import_project")?.disabledReason]).toEqual(["A project is opening.", "A project is opening."]);
  });

  test("menu rows keep table order and separate groups", () => {
    const rows = menuRows(buildWindowCommands(home, every), "file");
    expect(rows.map((r) => [r.command.id, r.separatorBefore])).toEqual([
      ["new_chat", false],
      ["new_project", false],
      ["open_project", false],
      ["import_project", false],
      ["settings", true],
      ["connectors", false],
      ["close_window", true],
    ]);
    expect(menuRows(buildWindowCommands(home, every), "help").filter((r) => r.separatorBefore).map((r) => r.command.id)).toEqual(["report_bug", "check_for_updates"]);
  });

  test("project rows: the editor and terminal rows lead the palette, the rest follow the window table", () => {
    const run = () => {};
    const project = buildProjectCommands(
      { codeEditorLabel: "Open in code editor", reasons: { export: "Start a chat first." } },
      { open_brief: run, open_code_editor: run, continue_in_terminal: run, export_linux: run, export_web: run, show_folder: run },
    );
    // Without a reveal label the folder row has no words and is left out.
    expect(ids(project)).toEqual(["export_linux", "export_web", "open_brief", "open_code_editor", "continue_in_terminal"]);
    expect(project.slice(0, 2).map((c) => [c.label, c.disabledReason, c.menu])).toEqual([
      ["Export for Linux…", "Start a chat first.", "ship"],
      ["Export for Web…", "Start a chat first.", "ship"],
    ]);
    const window = buildWindowCommands(home, { settings: run });
    expect(ids(paletteOrder(project, window))).toEqual(["open_code_editor", "continue_in_terminal", "settings", "export_linux", "export_web", "open_brief"]);
  });
});

describe("shortcut sheet", () => {
  const desk = shortcutGroups("app-window");
  test.each([
    ["ctrl+o", [["Open project…"], ["Transcript view (Normal / Thinking / Verbose)"]]],
    ["NOT bound", [["Show Chats", "Stop Turn", "Switch Editor View (Minimal/Standard/Full)"]]],
    ["on home ctrl", [["New project…", "Import…", "Filter projects"]]],
    ["nothing matches this", []],
  ])("%j", (q, want) => {
    expect(filterShortcuts(desk, q).map((g) => g.rows.map((r) => r.action))).toEqual(want);
  });

  test("the browser tab shows two retitled groups without the desktop-only rows", () => {
    const web = shortcutGroups("browser-tab");
    expect(web.map((g) => [g.title, g.note])).toEqual([
      ["Zembrook", "Anywhere on the page."],
      ["Chat", "In the chat."],
    ]);
    expect(web.flatMap((g) => g.rows).some((r) => r.desktopOnly)).toBe(false);
    expect(web[0].rows.map((r) => r.action)).toContain("Filter projects");
    expect(web[0].rows.map((r) => r.action)).not.toContain("Open project…");
    expect(shortcutGroups("editor-dock").map((g) => g.title)).toEqual(["Zembrook window", "Chat", "Godot editor"]);
  });
});

describe("submenu side offset", () => {
  test.each([
    ["room on the right", { left: 100, right: 300 }, 1200, 260, 4],
    ["room on the left only", { left: 900, right: 1180 }, 1200, 260, 4],
    // Neither side fits: slide back until the right edge keeps 8 px.
    ["narrow window", { left: 100, right: 300 }, 400, 260, 4 + (400 - 8 - 300 - 4 - 260)],
    ["row past the right edge", { left: 150, right: 420 }, 400, 260, 4 + Math.max(400 - 8 - 420 - 4 - 260, 8 - 420)],
  ])("%s", (_n, row, w, sub, want) => {
    const got = submenuSideOffset(row, w, sub);
    expect(got).toBe(want);
    if (want !== 4) expect(row.right + got + sub).toBeLessThanOrEqual(w - 8 + 4);
  });
});

describe("editor commands", () => {
  test("a command reaches each subscriber of its name; other and unknown names are ignored", () => {
    const focus = vi.fn();
    const focus2 = vi.fn();
    const settings = vi.fn();
    const stops = [onEditorCommand("focusComposer", focus), onEditorCommand("focusComposer", focus2), onEditorCommand("openSettings", settings)];
    expect(applyEditorPageMessage(JSON.stringify({ editorCommand: { name: "focusComposer" } }))).toBe(true);
    applyEditorPageMessage(JSON.stringify({ editorCommand: { name: "formatDisk" } }));
    window.dispatchEvent(new CustomEvent("zembrook:editor-command", { detail: null }));
    sayEditorCommand("openSettings");
    expect([focus.mock.calls.length, focus2.mock.calls.length, settings.mock.calls.length]).toEqual([1, 1, 1]);
    for (const stop of stops) stop();
    sayEditorCommand("openSettings");
    expect(settings).toHaveBeenCalledTimes(1);
  });
});
