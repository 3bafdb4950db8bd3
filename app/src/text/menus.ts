// Words of the command table, the menus, the palette and the shortcut sheet.

export type ShortcutRowText = { action: string; keys: string; when: string; desktopOnly: boolean };
export type ShortcutGroupText = { title: string; note: string; rows: readonly ShortcutRowText[] };

const row = (action: string, keys: string, when = "", desktopOnly = false): ShortcutRowText => ({ action, keys, when, desktopOnly });

export const desktopMenu = {
  palette: "Command palette",
  typeCommand: "Type a command",
  noMatch: "No matching commands.",
  shortcutsTitle: "Keyboard shortcuts",
  filterShortcuts: "Filter shortcuts",
  filterPlaceholder: "Type to filter by action or key",
  noShortcuts: (q: string) => `No shortcuts match "${q}".`,
  clearFilter: "Clear filter",
  notBound: "Not bound",
  appMenu: "Zembrook menu",
  brand: "Zembrook",
  menus: {
    file: "File",
    edit: "Edit",
    view: "View",
    go: "Go",
    window: "Window",
    help: "Help",
    ship: "Publishing tools",
    project: "Project",
  } as Record<string, string>,
  edits: {
    undo: "Undo",
    redo: "Redo",
    cut: "Cut",
    copy: "Copy",
    paste: "Paste",
    selectAll: "Select all",
  },
  editRefused: "That edit is not available here.",
  commands: {
    new_chat: "New chat",
    new_project: "New project…",
    new_game: "New game",
    open_project: "Open project…",
    import_project: "Import…",
    settings: "Settings…",
    connectors: "Connectors…",
    close_window: "Close window",
    find_in_chat: "Find in chat",
    command_palette: "Command palette…",
    reload: "Reload",
    go_home: "Home",
    next_chat: "Next chat",
    previous_chat: "Previous chat",
    minimize_window: "Minimize",
    maximize_window: "Maximize",
    keyboard_shortcuts: "Keyboard shortcuts",
    documentation: "Documentation",
    report_bug: "Report a bug on Discord",
    report_content: "Report generated content…",
    send_feedback: "Send feedback…",
    send_logs: "Send logs to Zembrook…",
    open_logs_folder: "Open logs folder",
    whats_new: "What's new",
    check_for_updates: "Check for updates",
    about: "About Zembrook",
    open_brief: "Brief",
    connect_agent: "Connect your agent (MCP)…",
    plugins: "Plugins…",
    open_godot: "Open without Zembrook",
    open_terminal: "Open in Terminal",
    continue_in_terminal: "Continue in terminal",
    move_chat_to_window: "Move chat into Zembrook window",
    move_chat_to_editor: "Move chat into editor",
  } as Record<string, string>,
  reasons: {
    openProjectFirst: "Open a project first.",
    projectOpening: "A project is opening.",
    openChatFirst: "Open a chat first.",
    onHome: "You are on Home.",
    noOtherChat: "There is no other chat to switch to.",
  },
  // Continue in terminal.
  resumeCopied: "Copied. Paste it in a terminal to continue this chat in Claude Code.",
  resumeNotCopied: (line: string) => `Couldn't copy. Run this in a terminal: ${line}`,
} as const;

// The shortcut sheet. Rows whose action belongs to a screen the page does
// not have yet are left out until it does.
const windowGroup: ShortcutGroupText = {
  title: "Zembrook window",
  note: "In Zembrook's own window.",
  rows: [
    row("Command palette", "Ctrl+Shift+P"),
    row("Settings", "Ctrl+,"),
    row("Open project…", "Ctrl+O", "Anywhere but a chat", true),
    row("New project…", "Ctrl+N", "On Home", true),
    row("Import…", "Ctrl+I", "On Home", true),
    row("Filter projects", "Ctrl+F", "On Home"),
    row("Open the project", "Enter", "On a project in Home"),
    row("Play the project", "F5", "On a project in Home", true),
    row("Close window", "Alt+F4", "", true),
  ],
};

const chatRows: readonly ShortcutRowText[] = [
  row("Send the message", "Enter"),
  row("New line", "Shift+Enter"),
  row("Stop the turn", "Esc", "From an empty message box while Zembrook works"),
  row("Back to the editor", "Esc", "From an empty message box, in the editor's dock", true),
  row("Previous message", "↑", "From an empty message box"),
  row("Use the suggested next step", "Tab", "From an empty message box"),
  row("Review changes", "Ctrl+Shift+R", "", true),
  row("Add context: selected node, Debugger, Output, a capture or a file", "@", "In the message box"),
  row("Commands: /model, /compact, /undo, /review", "/", "At the start of a message"),
  row("Find in chat", "Ctrl+F"),
  row("Model menu", "Ctrl+/"),
  row("Build / Ask", "Ctrl+Shift+A"),
  row("Next permission mode: Plan mode, Ask before edits, Edit automatically", "Shift+Tab", "In the message box"),
  row("Next permission mode", "Ctrl+Shift+M"),
  row("Next effort level", "Ctrl+Shift+E"),
  row("Transcript view (Normal / Thinking / Verbose)", "Ctrl+O"),
  row("Open in Terminal at the game's folder", "Ctrl+`", "", true),
  row("New chat on this game", "Ctrl+N", "", true),
  row("Next / previous chat", "Ctrl+Tab / Ctrl+Shift+Tab", "", true),
  row("Rename / delete a chat", "F2 / Del", "In Chats", true),
  row("Open a chat beside this one", "Ctrl+click", "On a chat in Chats", true),
  row("Focus the left / right chat", "Ctrl+1 / Ctrl+2", "With a chat beside", true),
  row("Close the chat beside", "Ctrl+\\", "With a chat beside", true),
  row("Pick an option", "1–9", "On a question in the message box"),
  row("Previous / next question", "Page Up / Page Down", "On a question in the message box"),
  row("Answer", "Ctrl+Enter", "On a question in the message box"),
  row("Send now: add the message to the running turn", "Ctrl+Enter", "While Zembrook works, with no question open"),
  row("Play / Stop", "F5 / F8", "In the editor's chat", true),
  row("Save scene", "Ctrl+S", "In the editor's chat", true),
  row("Zoom the chat in / out / reset", "Ctrl+= / Ctrl+- / Ctrl+0", "In the editor's dock", true),
];

// The editor add-on's own bindings, as Godot's shortcut settings list them
// (those whose action the page answers).
export const EDITOR_BINDINGS: readonly ShortcutRowText[] = [
  row("Focus Chat", "Ctrl+Alt+I"),
  row("New Chat", "Ctrl+Alt+N"),
  row("Switch Model", "Ctrl+Alt+/"),
  row("Open Settings", "Ctrl+Alt+,"),
  row("Open in Terminal", "Ctrl+`"),
  row("Command Palette", "Ctrl+Shift+P"),
  row("Play", "F5"),
  row("Stop", "F8"),
  row("Show Chats", ""),
  row("Stop Turn", ""),
  row("Switch Editor View (Minimal/Standard/Full)", ""),
];

export const shortcuts = {
  window: windowGroup,
  chat: { title: "Chat", note: "In the chat, in the editor's dock and in Zembrook's window.", rows: chatRows },
  editor: {
    title: "Godot editor",
    note: "Zembrook's commands are in Godot's command palette (Ctrl+Shift+P). Rebind any of them, or bind one that has no key, in Editor Settings › Shortcuts › Zembrook.",
    rows: EDITOR_BINDINGS,
  },
  browserTitles: {
    window: { title: "Zembrook", note: "Anywhere on the page." },
    chat: { title: "Chat", note: "In the chat." },
  },
} as const;

// The chat's project rows of the publishing tools.
export const projectCommands = {
  openShip: "Open Publishing tools",
  exportFor: (target: string) => `Export for ${target}…`,
  targets: { windows: "Windows", macos: "macOS", linux: "Linux", web: "Web" },
  sharePlaytest: "Share for playtesting…",
  playtests: "Playtests",
  steamPage: "Steam page",
  website: "Website",
  growth: "Growth",
  videoStudio: "Video studio",
  socialPosts: "Social posts",
  ads: "Ads",
} as const;

// Home's project menu, its rename dialog and the reasons its rows give.
export const projectMenu = {
  open: "Open",
  openAsChat: "Open as chat",
  newChat: "New chat",
  rename: "Rename…",
  godotVersion: "Godot version…",
  engineOwn: (version: string) => `${version}, your own Godot`,
  engineIncluded: (version: string) => `${version}, included with Zembrook`,
  deleteProject: "Delete project…",
  deleteGame: "Delete game…",
  reasons: {
    busy: "Wait for the action in progress to finish.",
    noFolder: "This project has no folder on this computer.",
    needsChat: "Start a chat in this project first (New chat).",
    nothingBuilt: "Nothing is built yet.",
  },
  received: {
    newChat: "A game someone sent you plays only. Use New project to start your own.",
    openGodot: "A received game can't be opened as a project.",
    export: "A received game can't be exported as yours.",
    share: "A received game can't be shared as yours.",
    playtests: "A received game has no playtests of yours.",
    steamPage: "A received game's Steam page is its owner's to prepare.",
    publishing: "A received game's publishing tools are its owner's.",
  },
  renameTitle: (name: string) => `Rename ${name}`,
  renameBody: "Sets the project's name in project.godot. The folder keeps its name.",
  renameLabel: "Project name",
  renameSave: "Rename",
  renaming: "Renaming…",
  renamed: (name: string) => `Renamed to ${name}.`,
  renameFailed: "Rename project",
  nameEmpty: "Enter a project name.",
  nameInvalid: "Enter a project name of up to 80 characters, on one line.",
} as const;
