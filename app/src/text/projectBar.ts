// Words of the project bar under the composer and its menu.
export const projectBar = {
  actions: (name: string, multiplayer: boolean) => `Project actions for ${name}${multiplayer ? ", multiplayer" : ""}`,
  briefShort: (done: number, total: number) => `${done}/${total}`,
  briefSpoken: (done: number, total: number) => `${done} of ${total} brief steps done`,
  openInEditorNamed: (editor: string) => `Open in ${editor}`,
  openInCodeEditor: "Open in code editor",
  openAnother: "Open another project…",
  closeProject: "Close project",
  codeEditor: "The code editor",
  codeEditorFailure: {
    missing: "That file or folder isn't on this computer any more. It may have been moved or deleted.",
    notFound: (editor: string) => `${editor} wasn't found on PATH or in its install folder. Install it, or choose another editor in Settings › Developer.`,
    isGodot: "Godot's Script editor is the editor in Settings › Developer. Choose another to open files outside Godot.",
    failed: (editor: string) => `${editor} didn't start. Try again, or check its path in Settings › Developer.`,
  },
} as const;
