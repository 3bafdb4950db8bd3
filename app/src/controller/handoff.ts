// Continue in a new chat: the current chat writes HANDOFF.md in a Build
// turn; only when that turn ended well and changed a file of that name is a
// chat "<title> (continued)" made on the same folder, with the same model
// and effort and the reading instruction in its composer. One hand-off runs
// at a time per page.
import { TEXT } from "../text/text";
import type { Chat } from "../ipc/contracts/snapshot";
import { writeDraft } from "../shell/chatStorage";
import type { DirectorTurns } from "./turns";
import { continuedTitle } from "./chatReads";

const H = TEXT.director.handoff;
let running = false;

export type HandoffOutcome = "opened" | "no_note" | "turn_failed" | "busy";

export const isHandoffNote = (path: string) => (path.split(/[\\/]/).pop() ?? "").toLowerCase() === "handoff.md";

export async function continueInNewChat(
  turns: DirectorTurns,
  sessionId: string,
  chat: Chat,
  after: { readChats: () => Promise<void>; open: (sessionId: string) => void },
): Promise<HandoffOutcome> {
  if (running) return "busy";
  running = true;
  try {
    try {
      await turns.send(sessionId, H.message, [], [], { shown: H.shown });
    } catch {
      return "turn_failed";
    }
    const changes = await turns.chatTurnChanges(sessionId);
    const last = changes.turns.at(-1);
    if (!last || changes.lastEnded !== null) return "no_note";
    const files = await turns.turnChangedFiles(sessionId, last.turn);
    if (!files.some((f) => f.change !== "deleted" && isHandoffNote(f.path))) return "no_note";
    const made = await turns.newChat(continuedTitle(chat.title, H.title), chat.folderPath, { select: false });
    if (chat.modelKey) await turns.setChatModel(made, chat.modelKey, chat.reasoningEffort);
    writeDraft(made, H.draft);
    await after.readChats();
    after.open(made);
    return "opened";
  } finally {
    running = false;
  }
}
