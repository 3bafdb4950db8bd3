// Words of the split view: a second pane beside the chat.
export const splitView = {
  split: "Split",
  resize: "Resize the two chats",
  tabs: "Chats side by side",
  // The pane's number, two blanks, its title.
  tab: (n: number, title: string) => `${n}  ${title}`,
  pickChat: "Pick a chat",
  pickHint: "Pick the chat to show beside this one. Ctrl+click a chat in the list does the same.",
  noOtherChats: "No other chats yet.",
  makeMain: "Make this the main chat",
  close: "Close",
} as const;
