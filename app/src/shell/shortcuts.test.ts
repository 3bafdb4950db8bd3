// @vitest-environment node
import { expect, test } from "vitest";
import { shellShortcut, type ShortcutContext } from "./shortcuts";

const home: ShortcutContext = { screen: "home", dock: false, browserTab: false, dialogOpen: false, chatCount: 0 };
const key = (k: string, mods: Partial<KeyboardEvent> = {}) => ({ key: k, ctrlKey: true, metaKey: false, shiftKey: false, altKey: false, ...mods });

test.each([
  ["Ctrl+,", key(","), home, "settings"],
  ["Cmd+,", key(",", { ctrlKey: false, metaKey: true }), home, "settings"],
  ["Ctrl+Alt+,", key(",", { altKey: true }), home, null],
  ["Ctrl+N on Home", key("n"), home, "new_project"],
  ["Ctrl+N with a dialog", key("n"), { ...home, dialogOpen: true }, null],
  ["Ctrl+O in a chat", key("o"), { ...home, screen: "chat" as const }, null],
  ["Ctrl+O on Home", key("O"), home, "open_project"],
  ["Ctrl+Shift+P", key("P", { shiftKey: true }), home, "command_palette"],
  ["Ctrl+Shift+P in the dock", key("P", { shiftKey: true }), { ...home, dock: true }, null],
  ["Ctrl+Tab with two chats", key("Tab"), { ...home, screen: "chat" as const, chatCount: 2 }, "next_chat"],
  ["Ctrl+Shift+Tab", key("Tab", { shiftKey: true }), { ...home, screen: "chat" as const, chatCount: 2 }, "previous_chat"],
  ["Ctrl+Tab with one chat", key("Tab"), { ...home, screen: "chat" as const, chatCount: 1 }, null],
  ["Ctrl+I in a browser tab", key("i"), { ...home, browserTab: true }, null],
  ["Ctrl+` in a chat", key("`"), { ...home, screen: "chat" as const }, "open_terminal"],
  ["Ctrl+` on Home", key("`"), home, null],
  ["Ctrl+` in the dock, where the key is Godot's", key("`"), { ...home, screen: "chat" as const, dock: true }, null],
  ["Ctrl+` in a browser tab", key("`"), { ...home, screen: "chat" as const, browserTab: true }, null],
  ["Cmd+` in a chat", key("`", { ctrlKey: false, metaKey: true }), { ...home, screen: "chat" as const }, null],
] as const)("%s", (_n, e, c, want) => {
  expect(shellShortcut(e, c)).toBe(want);
});
