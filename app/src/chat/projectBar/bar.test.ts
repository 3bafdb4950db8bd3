// @vitest-environment node
import { describe, expect, test } from "vitest";
import { CommandError } from "../../ipc/errors";
import { briefProgressText, claudeResumeLine, codeEditorFailure, codeEditorRow, moveOffer, projectBarLabel, projectMenuGroups, projectName, revealFailureMessage, revealLabel, shortParentFolder, terminalFailure } from "./bar";

test.each([
  ["Moon Run", false, "Project actions for Moon Run"],
  ["Moon Run", true, "Project actions for Moon Run, multiplayer"],
])("label of %s (multiplayer %s)", (name, mp, want) => {
  expect(projectBarLabel(name, mp)).toBe(want);
});

test.each([
  ["/home/ana/games/moon-run", "moon-run"],
  ["/home/ana/games/moon-run/", "moon-run"],
  ["C:\\Games\\Moon", "Moon"],
])("project name of %s", (path, want) => {
  expect(projectName(path)).toBe(want);
});

describe("brief progress", () => {
  test.each([
    [{ done: 2, total: 5 }, { short: "2/5", spoken: "2 of 5 brief steps done" }],
    [{ done: 0, total: 1 }, { short: "0/1", spoken: "0 of 1 brief steps done" }],
    [{ done: 3, total: 3 }, { short: "3/3", spoken: "3 of 3 brief steps done" }],
    [null, null],
    [{ done: 0, total: 0 }, null],
    [{ done: 4, total: 3 }, null],
    [{ done: -1, total: 3 }, null],
    [{ done: 1.5, total: 3 }, null],
  ])("%j", (p, want) => {
    expect(briefProgressText(p)).toEqual(want);
  });
});

describe("parent folder beside the name", () => {
  test.each([
    ["/home/ana/games/moon", 28, "/home/ana/games"],
    ["/home/ana/games/moon/", 28, "/home/ana/games"],
    ["/moon", 28, "/"],
    ["moon", 28, ""],
    ["/", 28, ""],
    ["C:\\Games\\Moon", 28, "C:\\Games"],
    // Whole trailing folders are kept behind "…".
    ["/home/ana/projects/2026/godot/moon", 20, "…/2026/godot"],
    ["C:\\Users\\ana\\Documents\\Godot\\Moon", 18, "…\\Documents\\Godot"],
    // One folder too long for the room keeps its end.
    ["/home/a-very-long-folder-name-here/moon", 12, "…r-name-here"],
    // Characters, not UTF-16 units, are counted.
    ["/home/ana/🎮🎮🎮🎮🎮/moon", 10, "…/🎮🎮🎮🎮🎮"],
  ])("%s in %i", (path, max, want) => {
    const got = shortParentFolder(path, max);
    expect(got).toBe(want);
    expect(Array.from(got).length).toBeLessThanOrEqual(max);
  });
});

describe("menu offered", () => {
  const TOOLS = ["open_godot", "show_folder", "open_code_editor", "open_terminal"];
  test.each([
    [{ host: "app-window", hasFolder: true }, [TOOLS, ["transcript_view"], ["open_project", "close_project", "uninstall_zembrook"]]],
    [{ host: "editor-dock", hasFolder: true }, [TOOLS, ["transcript_view"]]],
    [{ host: "browser-tab", hasFolder: true, canResume: true }, [["transcript_view"]]],
    [{ host: "app-window", hasFolder: false, canResume: true }, [["transcript_view"], ["open_project", "close_project"]]],
    [{ host: "app-window", hasFolder: true, canResume: true, move: "editor" }, [[...TOOLS, "continue_in_terminal", "move_chat_to_editor"], ["transcript_view"], ["open_project", "close_project", "uninstall_zembrook"]]],
    [{ host: "editor-dock", hasFolder: true, move: "window" }, [[...TOOLS, "move_chat_to_window"], ["transcript_view"]]],
    // A move toward the side the page is on is never offered.
    [{ host: "app-window", hasFolder: true, move: "window" }, [TOOLS, ["transcript_view"], ["open_project", "close_project", "uninstall_zembrook"]]],
  ] as const)("%j", (offer, want) => {
    expect(projectMenuGroups(offer)).toEqual(want);
  });
});

test.each([
  ["editor-dock", "chat_a", { chatId: "chat_a", host: "dock" }, "window"],
  ["app-window", "chat_a", { chatId: "chat_a", host: "window" }, "editor"],
  ["app-window", "chat_a", { chatId: "chat_a", host: "dock" }, null],
  ["editor-dock", "chat_b", { chatId: "chat_a", host: "dock" }, null],
  ["app-window", "chat_a", { chatId: null, host: null }, null],
] as const)("move offer in %s for %s with %j", (host, chat, editor, want) => {
  expect(moveOffer(host, chat, editor)).toBe(want);
});

describe("continue in terminal", () => {
  const id = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
  test.each([
    [{ modelKey: "claude-code", appServerThreadId: id, folderPath: "/home/me/Bob's games" }, "linux", `cd '/home/me/Bob'\\''s games' && claude --resume ${id}`],
    [{ modelKey: "claude-code:claude-opus-5", appServerThreadId: id, folderPath: "C:\\Bob's games" }, "windows", `Set-Location -LiteralPath 'C:\\Bob''s games'; claude --resume ${id}`],
    // Only a Claude Code chat with a session of the UUID shape: nothing
    // else may reach a shell line.
    [{ modelKey: "chatgpt", appServerThreadId: id, folderPath: "/g" }, "linux", null],
    [{ modelKey: "claude-code", appServerThreadId: null, folderPath: "/g" }, "linux", null],
    [{ modelKey: "claude-code", appServerThreadId: "x; rm -rf ~", folderPath: "/g" }, "linux", null],
    [{ modelKey: "claude-code", appServerThreadId: `${id}\n`, folderPath: "/g" }, "linux", null],
    [{ modelKey: "claude-codex", appServerThreadId: id, folderPath: "/g" }, "linux", null],
  ] as const)("%j on %s", (chat, platform, want) => {
    expect(claudeResumeLine(chat, platform)).toBe(want);
  });
});

test.each([
  ["linux", "reveal_path_missing: /gone", "Show in file manager", "That folder is not on this computer any more. It may have been moved or deleted."],
  ["linux", "reveal_failed: xdg-open exited 3", "Show in file manager", "The file manager did not open. Try again, or open the folder from your file manager yourself."],
  ["mac", "boom", "Show in Finder", "Finder did not open. Try again, or open the folder from Finder yourself."],
  ["windows", "boom", "Show in Explorer", "Explorer did not open. Try again, or open the folder from Explorer yourself."],
] as const)("reveal on %s refused %s", (platform, text, label, want) => {
  expect(revealLabel(platform)).toBe(label);
  expect(revealFailureMessage(new CommandError("reveal_in_file_manager", text), platform)).toBe(want);
});

test.each([
  ["terminal_path_missing: gone", "That folder isn't on this computer any more. It may have been moved or deleted."],
  ["terminal_not_found: none", "No terminal was found. Choose one in Settings › Developer › Terminal."],
  ["terminal_failed: exit 1", "The terminal didn't start. Try again, or choose another in Settings › Developer › Terminal."],
  ["Command open_in_terminal not found", "The terminal didn't start. Try again, or choose another in Settings › Developer › Terminal."],
])("terminal refused %s", (text, want) => {
  expect(terminalFailure(new CommandError("open_in_terminal", text))).toBe(want);
});

test.each([
  [{ kind: "reading" }, { label: "Open in code editor", name: null, disabled: "Looking for your code editor…" }],
  [{ kind: "unknown" }, { label: "Open in code editor", name: null, disabled: null }],
  [{ kind: "known", effective: { kind: "godot" } }, { label: "Open in code editor", name: null, disabled: "No code editor was found. Choose one in Settings › Developer › External editor." }],
  [{ kind: "known", effective: { kind: "vscode" } }, { label: "Open in VS Code", name: "VS Code", disabled: null }],
  [{ kind: "known", effective: { kind: "custom", path: "C:\\Tools\\Sublime.EXE", args: "{file}" } }, { label: "Open in Sublime", name: "Sublime", disabled: null }],
  [{ kind: "known", effective: { kind: "custom", path: "/opt/hx/hx", args: "{file}" } }, { label: "Open in hx", name: "hx", disabled: null }],
  [{ kind: "known", effective: { kind: "custom", path: "/opt/.exe", args: "{file}" } }, { label: "Open in /opt/.exe", name: "/opt/.exe", disabled: null }],
] as const)("code editor row %j", (status, want) => {
  expect(codeEditorRow(status)).toEqual(want);
});

test.each([
  ["code_editor_path_missing: gone", "That file or folder isn't on this computer any more. It may have been moved or deleted."],
  ["code_editor_not_found: code", "The code editor wasn't found on PATH or in its install folder. Install it, or choose another editor in Settings › Developer."],
  ["code_editor_is_godot: x", "Godot's Script editor is the editor in Settings › Developer. Choose another to open files outside Godot."],
  ["something_else: x", "The code editor didn't start. Try again, or check its path in Settings › Developer."],
])("code editor failure %s", (text, want) => {
  expect(codeEditorFailure(new CommandError("open_in_external_editor", text), null)).toBe(want);
});
