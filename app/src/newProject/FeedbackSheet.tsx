// The feedback interview beside Home: the "Feedback" button, the sheet of
// five questions with the program's follow-up, and the contact step. The
// draft is kept in page storage on every change, so closing keeps it.
import type { JsonValue } from "../ipc/generated/commands";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { TEXT } from "../text/text";
import type { LocalSync } from "../ipc/localSync";
import { errorCode, errorText } from "../ipc/errors";
import { readFollowUpAnswer, readInterviewSent } from "../ipc/contracts/feedback";
import {
  answerFollowUp,
  answeredCount,
  answerQuestion,
  clipInterviewAnswer,
  closedAtEvent,
  DAILY_LIMIT_CODE,
  emptyDraft,
  FOLLOW_UP_WAIT_MS,
  followUpRequest,
  followUpWritten,
  INTERVIEW_ANSWER_MAX_CHARS,
  INTERVIEW_DOCK_MIN_SCREEN,
  INTERVIEW_ORDER,
  loadDraft,
  questionOf,
  saveDraft,
  sendRequest,
  type Answer,
  type Draft,
  type QuestionId,
  type Step,
} from "./interview";

const I = TEXT.feedbackInterview;
const OPEN_EVENT = "zembrook:ask-feedback";
let openAsked = false;

// Opens the sheet from anywhere: at once when Home shows it, else the next
// time Home mounts.
export function askForFeedback(): void {
  openAsked = true;
  window.dispatchEvent(new Event(OPEN_EVENT));
}

export function counterLabel(step: Step): string | null {
  if (step.at === "question") return I.counter(INTERVIEW_ORDER.indexOf(step.id) + 1);
  if (step.at === "followUp") return I.followUpCounter;
  if (step.at === "contact") return I.lastStep;
  return null;
}

export type FeedbackAccount = { email: string | null; guest: boolean };

type Props = {
  account: FeedbackAccount;
  atRest: boolean;
  hidden: boolean;
  onOpenDiscord: () => void;
  defaultOpen?: boolean;
  sync: LocalSync;
  report: (eventName: string, metadata: { [key: string]: JsonValue }) => void;
  children: ReactNode;
};

// Wraps the first conversation: the sheet docks beside it on a wide screen,
// else it lies over the right edge.
export function DesktopLocalFeedbackDock({ account, atRest, hidden, onOpenDiscord, defaultOpen = false, sync, report, children }: Props) {
  const [open, setOpen] = useState(defaultOpen);
  const [draft, setDraft] = useState<Draft>(loadDraft);
  const [wide, setWide] = useState(() => window.innerWidth >= INTERVIEW_DOCK_MIN_SCREEN);
  useEffect(() => {
    const onResize = () => setWide(window.innerWidth >= INTERVIEW_DOCK_MIN_SCREEN);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  // Opening, Discord and closing early are pressed controls of Home.
  const pressed = (control: string) => report("desktop.ui_pressed", { control, surface: "home", screen: "home" });
  const openSheet = () => {
    pressed("feedback");
    // A sent draft starts a new, empty one.
    setDraft((d) => (d.step.at === "sent" ? emptyDraft() : d));
    setOpen(true);
  };
  const close = () => {
    const at = closedAtEvent(draft.step);
    if (at) pressed(at);
    else setDraft(emptyDraft());
    setOpen(false);
  };
  useEffect(() => {
    const onAsk = () => {
      openAsked = false;
      openSheet();
    };
    if (openAsked) onAsk();
    window.addEventListener(OPEN_EVENT, onAsk);
    return () => window.removeEventListener(OPEN_EVENT, onAsk);
  });
  // The sheet closes when the first conversation leaves its resting state.
  const [wasAtRest, setWasAtRest] = useState(atRest);
  if (wasAtRest !== atRest) {
    setWasAtRest(atRest);
    if (!atRest) setOpen(false);
  }
  useEffect(() => saveDraft(draft), [draft]);
  const answered = answeredCount(draft);
  return (
    <div className={`zb-feedback-dock${open && wide && !hidden ? " zb-feedback-docked" : ""}`}>
      <div className="zb-feedback-main">{children}</div>
      {!hidden && open && <DesktopLocalFeedbackSheet draft={draft} setDraft={setDraft} account={account} sync={sync} onClose={close} onOpenDiscord={() => {
        pressed("feedback_discord");
        onOpenDiscord();
      }} overlay={!wide} />}
      {!hidden && !open && <DesktopLocalFeedbackButton badge={answered > 0 && draft.step.at !== "sent" ? counterLabel(draft.step) : null} onOpen={openSheet} />}
    </div>
  );
}

export function DesktopLocalFeedbackButton({ badge, onOpen }: { badge: string | null; onOpen: () => void }) {
  return (
    <button type="button" className="zb-feedback-button" title={`${I.buttonTip}\n${I.buttonDetail}`} onClick={onOpen}>
      {I.button}
      {badge && <span className="zb-badge">{badge}</span>}
    </button>
  );
}

function Pair({ prompt, answer, onEdit }: { prompt: string; answer: string; onEdit?: () => void }) {
  return (
    <div className="zb-feedback-pair">
      <span className="zb-muted">{prompt}</span>
      <span>{answer}</span>
      {onEdit && (
        <button type="button" className="zb-button zb-ghost zb-feedback-edit" aria-label={I.editNamed(prompt)} onClick={onEdit}>
          {I.edit}
        </button>
      )}
    </div>
  );
}

// A growing text box with the count of characters left near the end.
function AnswerBox({ value, onChange, onEnter, label, placeholder, max, showFrom, maxHeight }: { value: string; onChange: (v: string) => void; onEnter: () => void; label: string; placeholder: string; max: number; showFrom: number; maxHeight: number }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, maxHeight)}px`;
  }, [value, maxHeight]);
  const left = max - value.length;
  return (
    <>
      <textarea
        ref={ref}
        className="zb-input"
        aria-label={label}
        placeholder={placeholder}
        maxLength={max}
        rows={2}
        value={value}
        autoFocus
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            onEnter();
          }
        }}
      />
      {left <= showFrom && <span className={left <= 0 ? "zb-danger-text" : "zb-muted"}>{I.left(left)}</span>}
    </>
  );
}

function answerLabel(id: QuestionId, d: Draft): string {
  const a = d.answers[id];
  if (!a || a.kind === "skipped") return I.skipped;
  if (a.kind === "text") return a.text;
  const q = questionOf(id, d.answers);
  return q.kind === "choice" ? (q.choices.find((c) => c.id === a.choiceId)?.label ?? a.choiceId) : a.choiceId;
}

export function DesktopLocalFeedbackSheet({
  draft,
  setDraft,
  account,
  sync,
  onClose,
  onOpenDiscord,
  overlay,
}: {
  draft: Draft;
  setDraft: (f: (d: Draft) => Draft) => void;
  account: FeedbackAccount;
  sync: LocalSync;
  onClose: () => void;
  onOpenDiscord: () => void;
  overlay: boolean;
}) {
  const [editing, setEditing] = useState<QuestionId | null>(null);
  const [replyTo, setReplyTo] = useState<string | null>(null);
  const accountEmail = !account.guest && account.email ? account.email : null;
  const step: Step = editing ? { at: "question", id: editing } : draft.step;
  const stepKey = step.at === "question" ? `q:${step.id}` : step.at;
  // The text box and its problem line belong to one step: another step
  // starts from its own kept answer.
  const [typed, setTyped] = useState<{ key: string; text: string; problem: string | null } | null>(null);
  const kept = step.at === "question" ? draft.answers[step.id] : undefined;
  const text = typed?.key === stepKey ? typed.text : kept?.kind === "text" ? kept.text : "";
  const problem = typed?.key === stepKey ? typed.problem : null;
  const setText = (t: string) => setTyped({ key: stepKey, text: t, problem: null });
  const setProblem = (p: string | null) => setTyped({ key: stepKey, text, problem: p });

  // The follow-up is asked once per writing state; an answer after the
  // wait, or of another request, is dropped.
  const writing = draft.followUp.state === "writing";
  useEffect(() => {
    if (!writing) return;
    const req = followUpRequest(draft);
    let done = false;
    const settle = (q: unknown) => {
      if (done) return;
      done = true;
      setDraft((d) => followUpWritten(d, q));
    };
    const timer = setTimeout(() => settle(null), FOLLOW_UP_WAIT_MS);
    if (req)
      sync.invoke("feedback_interview_follow_up", req).then(
        (v) => settle(readFollowUpAnswer(v)),
        () => settle(null),
      );
    else settle(null);
    return () => {
      clearTimeout(timer);
      done = true;
    };
    // Asked when the writing state starts, with the answers of that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [writing]);

  const answer = (id: QuestionId, a: Answer) => {
    setEditing(null);
    setDraft((d) => answerQuestion(d, id, a));
  };
  const nextText = (id: QuestionId) => {
    const clipped = clipInterviewAnswer(text);
    if (clipped === "") return setProblem(I.writeFirst);
    answer(id, { kind: "text", text: clipped });
  };

  const send = () => {
    if (draft.send === "sending") return;
    const r = sendRequest(draft, accountEmail);
    if ("problem" in r) return setProblem(r.problem);
    setProblem(null);
    setDraft((d) => ({ ...d, send: "sending" }));
    sync.invoke("feedback_interview_send", r.request).then(
      (v) => {
        readInterviewSent(v);
        setReplyTo(r.replyTo);
        setDraft((d) => ({ ...d, send: "idle", step: { at: "sent" } }));
      },
      (e: unknown) => setDraft((d) => ({ ...d, send: errorCode(e) === DAILY_LIMIT_CODE || errorText(e).startsWith(DAILY_LIMIT_CODE) ? "limit" : "failed" })),
    );
  };

  // Keys 1 to N pick a choice while the focus is not in a text field.
  const current = step.at === "question" ? questionOf(step.id, draft.answers) : null;
  useEffect(() => {
    if (current?.kind !== "choice") return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable)) return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const n = Number(e.key);
      if (Number.isInteger(n) && n >= 1 && n <= current.choices.length) {
        e.preventDefault();
        answer(current.id, { kind: "choice", choiceId: current.choices[n - 1].id });
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const progress = draft.step.at === "contact" || draft.step.at === "sent" ? 5 : answeredCount(draft);
  const counter = counterLabel(step);
  const shownPairs = INTERVIEW_ORDER.filter((id) => draft.answers[id] && !(step.at === "question" && step.id === id));
  const f = draft.followUp;

  const body = (() => {
    if (step.at === "sent")
      return (
        <div className="zb-feedback-step" role="status">
          <strong>{I.sentTitle}</strong>
          <p>{replyTo ? `${I.sentLine} ${I.repliesTo(replyTo)}` : I.sentLine}</p>
          <button type="button" className="zb-button zb-primary" onClick={onClose}>
            {I.close}
          </button>
        </div>
      );
    if (step.at === "question" && current) {
      const isEdit = editing !== null;
      const skipOrCancel = isEdit ? (
        <button type="button" className="zb-button" onClick={() => setEditing(null)}>
          {I.cancel}
        </button>
      ) : (
        <button type="button" className="zb-button" onClick={() => answer(current.id, { kind: "skipped" })}>
          {I.skip}
        </button>
      );
      if (current.kind === "choice")
        return (
          <div className="zb-feedback-step">
            <strong id="zb-fb-q">{current.prompt}</strong>
            <div className="zb-feedback-choices" role="group" aria-labelledby="zb-fb-q">
              {current.choices.map((c, i) => (
                <button key={c.id} type="button" className="zb-button" aria-pressed={draft.answers[current.id]?.kind === "choice" && (draft.answers[current.id] as { choiceId: string }).choiceId === c.id} onClick={() => answer(current.id, { kind: "choice", choiceId: c.id })}>
                  <kbd>{i + 1}</kbd> {c.label}
                </button>
              ))}
            </div>
            <div className="zb-row zb-end">{skipOrCancel}</div>
          </div>
        );
      return (
        <div className="zb-feedback-step">
          <strong>{current.prompt}</strong>
          <AnswerBox value={text} onChange={setText} onEnter={() => nextText(current.id)} label={current.prompt} placeholder={current.placeholder} max={INTERVIEW_ANSWER_MAX_CHARS} showFrom={100} maxHeight={168} />
          {problem && <p className="zb-danger-text" role="alert">{problem}</p>}
          <div className="zb-row zb-end">
            {skipOrCancel}
            <button type="button" className="zb-button zb-primary" onClick={() => nextText(current.id)}>
              {isEdit ? I.save : I.next}
            </button>
          </div>
        </div>
      );
    }
    if (step.at === "followUp") {
      if (f.state === "asked")
        return (
          <div className="zb-feedback-step">
            <span className="zb-muted">{I.followUpTitle}</span>
            <strong>{f.question}</strong>
            <span className="zb-muted">{I.followUpNote}</span>
            <AnswerBox
              value={text}
              onChange={setText}
              onEnter={() => {
                const clipped = clipInterviewAnswer(text);
                if (clipped === "") return setProblem(I.writeFirst);
                setDraft((d) => answerFollowUp(d, { kind: "text", text: clipped }));
              }}
              label={f.question}
              placeholder={I.followUpPlaceholder}
              max={INTERVIEW_ANSWER_MAX_CHARS}
              showFrom={100}
              maxHeight={168}
            />
            {problem && <p className="zb-danger-text" role="alert">{problem}</p>}
            <div className="zb-row zb-end">
              <button type="button" className="zb-button" onClick={() => setDraft((d) => answerFollowUp(d, { kind: "skipped" }))}>
                {I.skip}
              </button>
              <button
                type="button"
                className="zb-button zb-primary"
                onClick={() => {
                  const clipped = clipInterviewAnswer(text);
                  if (clipped === "") return setProblem(I.writeFirst);
                  setDraft((d) => answerFollowUp(d, { kind: "text", text: clipped }));
                }}
              >
                {I.next}
              </button>
            </div>
          </div>
        );
      return (
        <div className="zb-feedback-step" role="status">
          <span className="zb-muted">{I.followUpTitle}</span>
          <p>
            <span className="zb-spinner" aria-hidden /> {I.followUpWriting}
          </p>
          <div className="zb-row zb-end">
            <button type="button" className="zb-button" onClick={() => setDraft((d) => answerFollowUp(d, { kind: "skipped" }))}>
              {I.skip}
            </button>
          </div>
        </div>
      );
    }
    // Contact.
    return (
      <div
        className="zb-feedback-step"
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            send();
          }
        }}
      >
        <strong>{I.contactTitle}</strong>
        <span className="zb-muted">{I.optional}</span>
        {accountEmail ? (
          <label className="zb-row">
            <input type="checkbox" checked={draft.replyByEmail} onChange={(e) => setDraft((d) => ({ ...d, replyByEmail: e.target.checked }))} />
            <span>
              {I.emailMe} <span className="zb-muted">{I.repliesTo(accountEmail)}</span>
            </span>
          </label>
        ) : (
          <label className="zb-field">
            <span>{I.email}</span>
            <input className="zb-input" type="email" autoFocus placeholder={I.emailPlaceholder} value={draft.email} onChange={(e) => (setTyped(null), setDraft((d) => ({ ...d, email: e.target.value.slice(0, 320) })))} />
            <span className="zb-muted">{account.guest ? I.guestHelp : I.emailHelp}</span>
          </label>
        )}
        <div className="zb-feedback-talk">
          <strong>{I.preferTalk}</strong>
          <span className="zb-muted">{I.discordLine}</span>
          <button type="button" className="zb-button" onClick={onOpenDiscord}>
            {I.openDiscord}
          </button>
        </div>
        {problem && <p className="zb-danger-text" role="alert">{problem}</p>}
        {draft.send === "limit" && <p className="zb-danger-text" role="alert">{I.dailyLimit}</p>}
        {draft.send === "failed" && <p className="zb-danger-text" role="alert">{I.notSent}</p>}
        <p className="zb-muted">{I.footer}</p>
        <div className="zb-row zb-end">
          <button type="button" className="zb-button zb-primary" aria-disabled={draft.send === "sending"} onClick={send}>
            {draft.send === "failed" || draft.send === "limit" ? I.tryAgain : I.send}
          </button>
        </div>
      </div>
    );
  })();

  // Esc closes the sheet wherever the focus is, unless a modal dialog
  // above it takes the key.
  const sheet = useRef<HTMLElement>(null);
  useEffect(() => {
    if (!sheet.current?.contains(document.activeElement)) sheet.current?.focus();
  }, []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || document.querySelector("[role=dialog][aria-modal=true]")) return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
  return (
    <aside ref={sheet} tabIndex={-1} className={`zb-feedback-sheet${overlay ? " zb-feedback-overlay" : ""}`} role="dialog" aria-label={I.title}>
      <header className="zb-feedback-head">
        <strong>{I.title}</strong>
        {counter && <span className="zb-muted">{counter}</span>}
        <button type="button" className="zb-button zb-ghost" onClick={onClose}>
          {I.close}
        </button>
      </header>
      <progress className="zb-feedback-progress" aria-label={I.progress} max={5} value={progress} />
      <p className="zb-muted">{I.intro}</p>
      {shownPairs.map((id) => (
        <div key={id}>
          <Pair prompt={questionOf(id, draft.answers).prompt} answer={answerLabel(id, draft)} onEdit={step.at === "sent" ? undefined : () => setEditing(id)} />
          {id === "stall" && f.state === "answered" && <Pair prompt={f.question} answer={f.answer.kind === "text" ? f.answer.text : I.skipped} />}
          {id === "stall" && f.state === "failed" && <p className="zb-muted">{I.followUpFailed}</p>}
          {id === "stall" && f.state === "skipped" && <p className="zb-muted">{I.followUpSkipped}</p>}
        </div>
      ))}
      {body}
    </aside>
  );
}

