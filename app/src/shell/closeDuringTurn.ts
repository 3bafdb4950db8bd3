// The close-during-turn question, read field by field, and its wording.
import { TEXT } from "../text/text";
import { isRecord } from "../ipc/contracts/read";

export type CloseQuestion = { variant: "building" | "working" | "waiting"; turns: number; chat: string | null; agents: number; notifies: boolean };

export function readCloseQuestion(v: unknown): CloseQuestion | null {
  if (!isRecord(v)) return null;
  if (v.variant !== "building" && v.variant !== "working" && v.variant !== "waiting") return null;
  if (!Number.isInteger(v.turns) || (v.turns as number) < 1) return null;
  if (v.chat !== null && v.chat !== undefined && typeof v.chat !== "string") return null;
  const agents = Number.isInteger(v.agents) && (v.agents as number) > 0 ? (v.agents as number) : 0;
  const chat = typeof v.chat === "string" && v.chat.trim() !== "" ? v.chat.trim() : null;
  return { variant: v.variant, turns: v.turns as number, chat, agents, notifies: v.notifies === true };
}

export function closeQuestionCopy(q: CloseQuestion): { title: string; body: string; keep: string | null; dontAsk: boolean } {
  const t = TEXT.appWindow.closeDuringTurn;
  const one = q.turns === 1 && q.chat !== null;
  const agents = q.agents > 0 ? t.agents(q.agents) : "";
  switch (q.variant) {
    case "building":
      return {
        title: one ? t.buildingOne(q.chat!) : t.buildingMany(q.turns),
        body: agents + (q.turns === 1 ? t.buildingBodyOne : t.buildingBodyMany) + (q.notifies ? (q.turns === 1 ? t.notifyOne : t.notifyMany) : ""),
        keep: t.keepBuilding,
        dontAsk: true,
      };
    case "working":
      return { title: one ? t.workingOne(q.chat!) : t.workingMany(q.turns), body: agents + t.workingBody, keep: t.keepWorking, dontAsk: true };
    case "waiting":
      return {
        title: one ? t.waitingOne(q.chat!) : t.waitingMany(q.turns),
        body: agents + (q.turns === 1 ? t.waitingBodyOne : t.waitingBodyMany),
        keep: null,
        dontAsk: false,
      };
  }
}

// The words of the button that gave `choice`, naming a failed answer.
export function closeAnswerLabel(choice: "quit" | "cancel" | "keep", q: CloseQuestion | null): string {
  const t = TEXT.appWindow.closeDuringTurn;
  if (choice === "quit") return t.quit;
  if (choice === "cancel") return TEXT.common.cancel;
  return (q && closeQuestionCopy(q).keep) ?? t.keepBuilding;
}
