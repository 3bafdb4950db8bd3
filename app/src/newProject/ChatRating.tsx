// The one-line chat rating under a chat's transcript: "How is Zembrook doing
// in this chat?" with Bad, Fine, Good and Dismiss, and for Bad or Fine an
// optional note sent to the team as a usage row. When it is due and what it
// keeps is chatRating.ts.
import type { JsonValue } from "../ipc/generated/commands";
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { chatIdOf } from "../controller/turns";
import { UnofficialBuildError } from "../updates/buildFlag";
import {
  CHAT_RATING_NOTE_MAX_CHARS,
  chatRatingDue,
  cleanRatingNote,
  loadChatRatingStore,
  recordAsked,
  saveChatRatingStore,
  type RatingAnswer,
  type RatingTrigger,
} from "./chatRating";

const R = TEXT.feedback.rating;

export type ChatRatingContext = { chatId: string; turns: number; source: string; family: string; host: "dock" | "window" };

type Report = (eventName: string, metadata: { [key: string]: JsonValue }) => Promise<void>;

// `refused`: the send failed because this build sends no feedback.
type Phase = { kind: "hidden" } | { kind: "asking" } | { kind: "note"; answer: "bad" | "fine"; sending: boolean; failed: boolean; refused: boolean; empty: boolean } | { kind: "thanks" };

export function DesktopLocalChatRating({
  context,
  canAsk,
  armed,
  onSettled,
  report,
  send,
  now,
}: {
  now: number;
  context: ChatRatingContext;
  canAsk: boolean;
  armed: boolean;
  onSettled: () => void;
  // Fire-and-forget usage rows, and the note's send whose failure shows
  // (an `UnofficialBuildError` when the build sends nothing).
  report: Report;
  send: Report;
}) {
  const [phase, setPhase] = useState<Phase>({ kind: "hidden" });
  const [note, setNote] = useState("");
  // The line stays away for the turn count it settled at.
  const [settledAt, setSettledAt] = useState<number | null>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  const { chatId, turns } = context;
  // The thanks go with the next turn.
  if (phase.kind === "thanks" && settledAt !== null && settledAt !== turns) setPhase({ kind: "hidden" });

  // While no answer moved it on, the due rule decides whether the line
  // shows; an "ask" is recorded (and reported) the moment it shows.
  const store = phase.kind === "hidden" && canAsk && settledAt !== turns ? loadChatRatingStore() : null;
  // `now` may lag by up to a minute: never earlier than the last ask.
  const ruled = store ? chatRatingDue(store, chatId, turns, Math.max(now, store.lastAskedAt ?? 0)) : null;
  const asks = ruled === "ask" && armed;
  useEffect(() => {
    if (!asks) return;
    const store = loadChatRatingStore();
    if (chatRatingDue(store, chatId, turns, Date.now()) !== "ask") return;
    const { store: next, trigger } = recordAsked(store, chatId, turns, Date.now());
    saveChatRatingStore(next);
    void report("desktop.chat_rating_shown", { ...context, trigger: trigger satisfies RatingTrigger });
    // Recorded once per showing; the context's other fields only ride along.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [asks, chatId, turns]);
  const shown: Phase = phase.kind === "hidden" && (ruled === "asking" || asks) ? { kind: "asking" } : phase;

  const record = (answer: RatingAnswer) => {
    const store = loadChatRatingStore();
    const entry = store.chats[chatId];
    if (entry) saveChatRatingStore({ ...store, chats: { ...store.chats, [chatId]: { ...entry, answer } } });
  };
  const settle = (next: Phase) => {
    setPhase(next);
    setSettledAt(turns);
    onSettled();
  };
  const answer = (a: "bad" | "fine" | "good") => {
    record(a);
    void report("desktop.chat_rating_answered", { ...context, answer: a });
    if (a === "good") settle({ kind: "thanks" });
    else setPhase({ kind: "note", answer: a, sending: false, failed: false, refused: false, empty: false });
  };
  const dismiss = () => {
    record("dismissed");
    void report("desktop.chat_rating_answered", { ...context, answer: "dismissed" });
    settle({ kind: "hidden" });
  };
  const sendNote = () => {
    if (phase.kind !== "note" || phase.sending || phase.refused) return;
    const cleaned = cleanRatingNote(note);
    if (cleaned === "") return setPhase({ ...phase, empty: true });
    setPhase({ ...phase, sending: true, failed: false, empty: false });
    send("desktop.chat_rating_note", { ...context, answer: phase.answer, note: cleaned }).then(
      () => settle({ kind: "thanks" }),
      (e: unknown) => setPhase((p) => (p.kind === "note" ? { ...p, sending: false, failed: true, refused: e instanceof UnofficialBuildError } : p)),
    );
  };
  const skip = () => settle({ kind: "hidden" });

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, 132)}px`;
  }, [note]);

  if (shown.kind === "hidden") return null;
  if (shown.kind === "thanks")
    return (
      <div className="zb-rating" role="status">
        {R.thanks}
      </div>
    );
  if (shown.kind === "asking" || phase.kind !== "note")
    return (
      <div className="zb-rating" role="group" aria-label={R.question}>
        <span>{R.question}</span>
        <button type="button" className="zb-button" onClick={() => answer("bad")}>
          {R.bad}
        </button>
        <button type="button" className="zb-button" onClick={() => answer("fine")}>
          {R.fine}
        </button>
        <button type="button" className="zb-button" onClick={() => answer("good")}>
          {R.good}
        </button>
        <button type="button" className="zb-icon-button" aria-label={R.dismiss} title={R.dismiss} onClick={dismiss}>
          ×
        </button>
      </div>
    );
  const left = CHAT_RATING_NOTE_MAX_CHARS - note.length;
  return (
    <div className="zb-rating zb-rating-note" role="group" aria-label={R.noteTitle[phase.answer]}>
      <label className="zb-field">
        <strong>{R.noteTitle[phase.answer]}</strong>
        <textarea
          ref={box}
          className="zb-input"
          rows={2}
          maxLength={CHAT_RATING_NOTE_MAX_CHARS}
          placeholder={R.notePlaceholder[phase.answer]}
          value={note}
          autoFocus
          onChange={(e) => {
            setNote(e.target.value);
            if (phase.empty) setPhase({ ...phase, empty: false });
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              if (note.trim() !== "") sendNote();
            } else if (e.key === "Escape" && note.trim() === "") {
              e.preventDefault();
              skip();
            }
          }}
        />
        <span className="zb-muted">{R.noteHelp}</span>
      </label>
      {left <= 80 && <span className="zb-muted">{R.left(left)}</span>}
      {phase.empty && <span className="zb-muted">{R.empty}</span>}
      {phase.failed && (
        <span className={phase.refused ? "zb-muted" : "zb-danger-text"} role="alert">
          {phase.refused ? R.unofficial : R.notSent}
        </span>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={skip} disabled={phase.sending}>
          {phase.sending ? R.sending : R.skip}
        </button>
        {!phase.refused && (
          <button type="button" className="zb-button zb-primary" onClick={sendNote} aria-disabled={phase.sending} title={note.trim() === "" ? R.empty : undefined}>
            {phase.failed ? R.tryAgain : R.send}
          </button>
        )}
      </div>
    </div>
  );
}

// The line as the chat screen mounts it: the chat's turn count, whether a
// turn of this chat just ended without failure, and the chat's context.
export function ChatRatingSlot({ controller, state, sessionId, blocked }: { controller: DesktopLocalController; state: ControllerState; sessionId: string; blocked: boolean }) {
  const c = state.conversation;
  const running = c.sendingSessionIds.includes(sessionId);
  const failed = c.turnFailures[sessionId] !== undefined;
  const turns = (c.messages[sessionId] ?? []).filter((m) => m.role === "user").length;
  const chat = state.chats.find((x) => x.id === chatIdOf(sessionId));
  // Armed when a running turn of this chat ends without failure.
  const [armed, setArmed] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const h = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(h);
  }, []);
  const [wasRunning, setWasRunning] = useState(running);
  if (wasRunning !== running) {
    setWasRunning(running);
    setArmed(!running && !failed);
  }
  const context: ChatRatingContext = {
    chatId: chatIdOf(sessionId),
    turns,
    source: "local",
    family: chat?.modelKey ? chat.modelKey.split(":")[0] : "auto",
    host: state.hostMode === "editor-dock" ? "dock" : "window",
  };
  return (
    <DesktopLocalChatRating
      context={context}
      canAsk={!blocked && !running && !failed}
      armed={armed}
      now={now}
      onSettled={() => setArmed(false)}
      report={(eventName, metadata) => controller.reportEvent(eventName, metadata)}
      send={(eventName, metadata) => controller.sendEvent(eventName, metadata)}
    />
  );
}
