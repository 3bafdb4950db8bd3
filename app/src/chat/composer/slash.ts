// The composer's slash commands: names that start with the typed word
// first, then those that hold it.
export const SLASH_COMMANDS = ["model", "compact", "undo", "review"] as const;
export type SlashCommand = (typeof SLASH_COMMANDS)[number];

export function slashMatches(word: string): SlashCommand[] {
  const w = word.toLowerCase();
  const starts = SLASH_COMMANDS.filter((c) => c.startsWith(w));
  return [...starts, ...SLASH_COMMANDS.filter((c) => !starts.includes(c) && c.includes(w))];
}
