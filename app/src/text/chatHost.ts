// Words of the editor's chat living in the other page.
export const chatHost = {
  inWindow: "The chat is in Zembrook's window",
  showChat: "Show chat",
  moveIntoEditor: "Move chat into editor",
  showEditor: "Show editor",
  openEditor: "Open editor",
  openEditorTip: "Open the Godot editor with this chat in its dock",
} as const;
