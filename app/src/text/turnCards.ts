// Words of the cards a turn leaves above the composer: the brief and its
// floor card, the build-ready and next-steps cards, and the undo of the
// director's last code change.
export const turnCards = {
  brief: {
    title: "The brief",
    floorTitle: "Nothing is built yet",
    floorBody: "Go builds the first playable from what Zembrook proposed. To change something, say what in the chat.",
    looks: "How it looks",
    kind: "2D or 3D",
    kindValue: (kind: "2d" | "3d", why: string | null) => `${kind === "2d" ? "2D" : "3D"}${why ? ` · ${why}` : ""}`,
    firstPlayable: "First playable",
    after: "After that",
    notInVersion: "Not in this version",
    comparables: "Comparable games",
    noComparables: "No comparable games on Steam matched this idea.",
    lookupFailed: (reason: string) => `Couldn't look up comparable games: ${reason}.`,
    go: "Go: build the first playable",
    change: "Change the brief",
    skip: "Build without a brief",
    goMessage: "Go: build the first playable.",
    skipMessage: "Skip the brief: build what I asked, as asked.",
    pressGo: "Press Go to build the first playable.",
    notWritten: (why: string) => `GAME-BRIEF.md couldn't be written: ${why}`,
  },
  ready: {
    title: "Your game is ready",
    pressPlay: "Press Play to run this build.",
  },
  next: {
    title: "Next steps",
    publishingTitle: "What to do next",
    skip: "Skip",
    label: "Suggested next messages",
  },
  dismiss: "Dismiss",
  codeUndo: {
    empty: "No change has been recorded for this project.",
    schemaUnknown: "The record of code changes was written by another version of Zembrook.",
    outside: (path: string) => `${path} is outside this project.`,
    notJournalled: "That change is no longer the last one recorded.",
  },
} as const;
