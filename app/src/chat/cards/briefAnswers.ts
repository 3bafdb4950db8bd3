// The three answers to a brief card. Go writes GAME-BRIEF.md (and the
// world kind) before the Go turn; when the file cannot be written the card
// stays and nothing is sent. Each answer is reported with where it came from.
import type { DirectorTurns } from "../../controller/turns";
import { chatIdOf } from "../../controller/turns";
import { TEXT } from "../../text/text";
import { gameBriefMarkdown, type Brief } from "./brief";
import type { BriefCard } from "../../controller/cards";
import { readWorldKind } from "../../ipc/contracts/brief";

const W = TEXT.turnCards.brief;

function answered(turns: DirectorTurns, choice: "go" | "change" | "skip", card: BriefCard): void {
  turns.report("desktop.brief_answered", { choice, source: card.source, surface: "chat", kind: card.brief?.kind ?? null });
}

export async function writeBrief(turns: DirectorTurns, sessionId: string, brief: Brief, now: Date): Promise<void> {
  const chatId = chatIdOf(sessionId);
  await turns.sync.invoke("write_game_brief", { chatId, markdown: gameBriefMarkdown(brief, now) });
  // The kind is a note for later screens; the brief stands without it.
  if (brief.kind) await turns.sync.invoke("record_brief_world_kind", { chatId, worldKind: brief.kind }).then(readWorldKind).catch(() => {});
}

// Resolves once the Go turn is under way (its outcome is the chat's).
export async function answerGo(turns: DirectorTurns, sessionId: string, card: BriefCard, send: (text: string, go: boolean) => void): Promise<void> {
  if (card.brief) await writeBrief(turns, sessionId, card.brief, new Date());
  turns.approveBrief(sessionId);
  answered(turns, "go", card);
  send(W.goMessage, true);
}

export function answerChange(turns: DirectorTurns, sessionId: string, card: BriefCard): void {
  turns.dismissBrief(sessionId);
  answered(turns, "change", card);
}

export function answerSkip(turns: DirectorTurns, sessionId: string, card: BriefCard, send: (text: string, go: boolean) => void): void {
  turns.dismissBrief(sessionId);
  answered(turns, "skip", card);
  send(W.skipMessage, false);
}
