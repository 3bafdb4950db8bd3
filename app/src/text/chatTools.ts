// Words of the chat's project tools (the project bar's other rows), the
// transcript views, the queue's other headers and the question card's
// first showing.
export const chatTools = {
  openWithoutZembrook: "Open without Zembrook",
  revealLinux: "Show in file manager",
  revealMac: "Show in Finder",
  revealWindows: "Show in Explorer",
  openTerminal: "Open in Terminal",
  continueInTerminal: "Continue in terminal",
  moveToWindow: "Move chat into Zembrook window",
  moveToEditor: "Move chat into editor",
  transcriptView: "Transcript view · Ctrl+O",
  views: { normal: "Normal", thinking: "Thinking", verbose: "Verbose" },
  lookingForEditor: "Looking for your code editor…",
  noEditor: "No code editor was found. Choose one in Settings › Developer › External editor.",
  revealFailed: {
    missing: "That folder is not on this computer any more. It may have been moved or deleted.",
    linux: "The file manager did not open. Try again, or open the folder from your file manager yourself.",
    other: (app: string) => `${app} did not open. Try again, or open the folder from ${app} yourself.`,
    finder: "Finder",
    explorer: "Explorer",
  },
  terminalFailed: {
    missing: "That folder isn't on this computer any more. It may have been moved or deleted.",
    notFound: "No terminal was found. Choose one in Settings › Developer › Terminal.",
    failed: "The terminal didn't start. Try again, or choose another in Settings › Developer › Terminal.",
  },
  godotFailed: {
    keptOpen: "The Zembrook editor is open with unsaved changes. Save them there, then try again.",
    failed: (line: string) => `The project didn't open in Godot: ${line}`,
  },
  resumeCopied: "Copied. Paste it in a terminal to continue this chat in Claude Code.",
  resumeNotCopied: (line: string) => `Couldn't copy. Run this in a terminal: ${line}`,
  queuedAgents: (n: number, agents: number) => `${n} queued · ${agents === 1 ? "sends when the background agent finishes" : `sends when the ${agents} background agents finish`}`,
  assetCopyPending: "Saved in this game. The Asset Browser copy is still pending, so Zembrook will retry automatically.",
  othersBuilding: (names: string) => `${names} is building this game too. A build here runs beside it; each chat waits for a file another is writing.`,
  manyBuilding: (count: number) => `${count === 1 ? "1 chat is" : `${count} chats are`} already building this game, the most at once. Ask runs now; a Build turn waits until one of them ends.`,
  draftStorageUnavailable: "Draft storage is unavailable.",
  askNow: "Ask now",
  queueBuild: "Queue Build turn",
} as const;
