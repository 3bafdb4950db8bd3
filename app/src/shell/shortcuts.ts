// The shell's window-level keys. Ctrl/Cmd accepts either key; none fires with Alt.
export type ShellKey = "settings" | "new_project" | "import_project" | "open_project" | "command_palette" | "next_chat" | "previous_chat" | "new_chat" | "open_terminal";

export type ShortcutContext = { screen: "home" | "chat" | "other"; dock: boolean; browserTab: boolean; dialogOpen: boolean; chatCount: number };

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

export function shellShortcut(e: KeyLike, c: ShortcutContext): ShellKey | null {
  if (e.altKey) return null;
  const mod = e.ctrlKey || e.metaKey;
  if (!mod) return null;
  const key = e.key.toLowerCase();
  if (key === "," && !e.shiftKey) return "settings";
  if (key === "p" && e.shiftKey) return c.dock ? null : "command_palette";
  if (e.shiftKey && key !== "tab") return null;
  const desktop = !c.dock && !c.browserTab;
  if (c.screen === "home" && desktop && !c.dialogOpen) {
    if (key === "n") return "new_project";
    if (key === "i") return "import_project";
  }
  if (c.screen !== "chat" && desktop && key === "o") return "open_project";
  if (c.screen === "chat" && e.ctrlKey) {
    if (key === "tab" && c.chatCount > 1) return e.shiftKey ? "previous_chat" : "next_chat";
    if (key === "n") return "new_chat";
    // A terminal at the game's folder, from the app window only.
    if (key === "`" && desktop) return "open_terminal";
  }
  return null;
}
