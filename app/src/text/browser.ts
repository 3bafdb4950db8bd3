// The browser tab's recovery bands.
export const browserSession = {
  reconnecting: ["Connection lost. Reconnecting…", "Your game is saved. Messages you send now wait until the connection is back."],
  queued: (n: number) => [`You are number ${n} in line`, "Zembrook is full right now. It starts here as soon as a place is free. Your game is saved."],
  starting: ["Starting again…", "Your game is saved. What you pressed happens as soon as it is up."],
  resumeFailed: ["Couldn’t start Zembrook again", "Your game is saved. Try again in a moment, or open it in the desktop app from the game menu."],
  crashed: ["Zembrook stopped unexpectedly", "Your game is saved. It starts again when you send a message or press Play."],
  outOfMemory: ["Zembrook ran out of memory", "Your game is saved. It starts again when you send a message or press Play."],
  deploy: ["Zembrook restarted", "Zembrook was updated. It starts again when you send a message or press Play. Your game is saved."],
  startFailed: ["Zembrook couldn’t start", "Your game is saved. Try again in a moment."],
  paused: ["Zembrook paused", "It paused after a while without use and starts again when you send a message or press Play. Your game is saved."],
  pausedHome: ["Zembrook paused", "It paused after a while without use and starts again when you open or play a game, or send a message. Your games are saved."],
  tryAgain: "Try again",
} as const;

// Pages the session opens in a browser tab.
export const browserLinks = {
  opening: "Opening…",
  blocked: "Your browser blocked a new tab.",
  open: (host: string) => `Open ${host}`,
} as const;
