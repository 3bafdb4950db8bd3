// What the window does when the hosted editor closed, and the composer
// draft a chat leaves behind when it goes to or comes back from the editor.
//
// Today the window shows no handed-back build card, and no flow opens a
// chat in the editor with text handed to it (the engine check that comes
// first is not on the page yet): `handDraftToEditor` is the call that flow
// makes.
import type { EditorClosed } from "../ipc/contracts/editorClosed";
import { LOCAL_SESSION_ID_PREFIX } from "../controller/turns";
import { appendToDraft, DRAFT_MAX_BYTES, readDraft, writeDraft } from "./chatStorage";

export type EditorClosedStep =
  | { do: "nothing" }
  // `reset`: an uninstall, which also drops the screen request.
  | { do: "home"; reset: boolean }
  // `takeDraft`: the chat came back as a chat, with its pending draft.
  | { do: "open"; sessionId: string; takeDraft: boolean; handedBack: boolean };

export function editorClosedStep(n: EditorClosed): EditorClosedStep {
  if (n.uninstall) return { do: "home", reset: true };
  if (n.windowVisible && !n.asChat) return { do: "nothing" };
  const handedBack = n.handedBack !== null && n.closedBy === null && !n.cancelled && !n.turnRunning;
  if (n.chatId && (n.turnRunning || n.cancelled || n.asChat || handedBack))
    return { do: "open", sessionId: LOCAL_SESSION_ID_PREFIX + n.chatId, takeDraft: n.asChat, handedBack };
  return { do: "home", reset: false };
}

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

// A draft the editor's dock takes into its composer: trimmed, at most
// 20000 bytes, else none.
export function pendingDraftText(text: string): string | null {
  const t = text.trim();
  if (t === "" || new TextEncoder().encode(t).length > DRAFT_MAX_BYTES) return null;
  return t;
}

export async function handDraftToEditor(invoke: Invoke, chatId: string, text: string): Promise<void> {
  const draft = pendingDraftText(text);
  if (draft !== null) await invoke("set_pending_composer_draft", { chatId, draft });
}

// The draft the chat left in the editor goes into this page's composer
// draft; an answer of another shape is dropped.
export async function takePendingDraft(invoke: Invoke, sessionId: string): Promise<string | null> {
  const v = await invoke("take_pending_composer_draft", { chatId: sessionId.slice(LOCAL_SESSION_ID_PREFIX.length) });
  const draft = typeof v === "string" ? pendingDraftText(v) : null;
  if (draft !== null) writeDraft(sessionId, appendToDraft(readDraft(sessionId), draft));
  return draft;
}
