// Words of a game handed over from the browser to this computer.
export const browserHandoff = {
  title: "Open the game from your browser",
  body: "Zembrook copies the game into a new folder inside this folder:",
  choose: "Choose folder…",
  pickTitle: "Choose where the game goes",
  open: "Open here",
  copying: "Copying the game…",
  // The failure toast's action.
  action: "Opening the game from your browser",
} as const;
