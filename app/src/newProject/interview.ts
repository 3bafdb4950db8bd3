// The feedback interview: five questions (two prompts depend on earlier
// answers), one follow-up the program writes from the `stall` answer, and a
// contact step. The draft lives in page storage; everything here is pure
// apart from the storage reads and writes at the end.
import { TEXT } from "../text/text";
import { storageJson, storageRemove, storageSet } from "../shell/pageStorage";

export const INTERVIEW_KEY = "zembrook.desktop.feedback-interview.v1";
export const INTERVIEW_ORDER = ["stage", "pmf", "lastSession", "stall", "value"] as const;
export const INTERVIEW_ANSWER_MAX_CHARS = 1000;
export const INTERVIEW_SHEET_WIDTH = 380;
export const INTERVIEW_DOCK_MIN_SCREEN = INTERVIEW_SHEET_WIDTH + 564;
export const FOLLOW_UP_WAIT_MS = 8000;
export const FOLLOW_UP_MAX_CHARS = 240;
export const DAILY_LIMIT_CODE = "feedback_interview_daily_limit";

export type QuestionId = (typeof INTERVIEW_ORDER)[number];
export type TextAnswer = { kind: "text"; text: string } | { kind: "skipped" };
export type Answer = { kind: "choice"; choiceId: string } | TextAnswer;
export type FollowUp =
  | { state: "none" | "writing" | "failed" | "skipped" }
  | { state: "asked"; question: string }
  | { state: "answered"; question: string; answer: TextAnswer };
export type Step = { at: "question"; id: QuestionId } | { at: "followUp" } | { at: "contact" } | { at: "sent" };
export type SendState = "idle" | "sending" | "failed" | "limit";
export type Draft = {
  answers: Partial<Record<QuestionId, Answer>>;
  followUp: FollowUp;
  step: Step;
  replyByEmail: boolean;
  email: string;
  send: SendState;
};

export type Question = { id: QuestionId; kind: "choice"; prompt: string; choices: { id: string; label: string }[] } | { id: QuestionId; kind: "open"; prompt: string; placeholder: string };

export function emptyDraft(): Draft {
  return { answers: {}, followUp: { state: "none" }, step: { at: "question", id: "stage" }, replyByEmail: false, email: "", send: "idle" };
}

const choiceOf = (a: Answer | undefined) => (a?.kind === "choice" ? a.choiceId : null);

// The question as it reads with the answers given so far.
export function questionOf(id: QuestionId, answers: Draft["answers"]): Question {
  const Q = TEXT.feedbackInterview.questions;
  const choices = (c: Record<string, string>) => Object.entries(c).map(([cid, label]) => ({ id: cid, label }));
  switch (id) {
    case "stage":
      return { id, kind: "choice", prompt: Q.stage.prompt, choices: choices(Q.stage.choices) };
    case "pmf":
      return { id, kind: "choice", prompt: Q.pmf.prompt, choices: choices(Q.pmf.choices) };
    case "lastSession":
      return { id, kind: "open", ...Q.lastSession };
    case "stall":
      return { id, kind: "open", ...(choiceOf(answers.stage) === "nothing" ? Q.stallNothing : Q.stall) };
    case "value":
      return { id, kind: "open", ...(choiceOf(answers.pmf) === "very" ? Q.valueVery : Q.value) };
  }
}

// Runs of white space other than line breaks become one blank, blanks next
// to a line break go, three or more line breaks become two; trimmed and cut.
export function clipInterviewAnswer(text: string, max = INTERVIEW_ANSWER_MAX_CHARS): string {
  return text
    .replace(/[^\S\n]+/g, " ")
    .replace(/ *\n */g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim()
    .slice(0, max)
    .trimEnd();
}

// The first question without an answer; an answered `stall` whose follow-up
// is being written or asked stops at the follow-up; then the contact step.
export function nextStep(d: Pick<Draft, "answers" | "followUp">): Step {
  for (const id of INTERVIEW_ORDER) {
    if (!d.answers[id]) return { at: "question", id };
    if (id === "stall" && (d.followUp.state === "writing" || d.followUp.state === "asked")) return { at: "followUp" };
  }
  return { at: "contact" };
}

export function answerQuestion(d: Draft, id: QuestionId, answer: Answer): Draft {
  const answers = { ...d.answers, [id]: answer };
  let followUp = d.followUp;
  if (questionOf("stall", answers).prompt !== questionOf("stall", d.answers).prompt) {
    delete answers.stall;
    followUp = { state: "none" };
  }
  if (questionOf("value", answers).prompt !== questionOf("value", d.answers).prompt) delete answers.value;
  if (id === "stall" && answers.stall?.kind === "text" && followUp.state === "none") followUp = { state: "writing" };
  const next = { ...d, answers, followUp, send: "idle" as const };
  return { ...next, step: nextStep(next) };
}

// The program's follow-up question, taken only while it is being written.
export function followUpWritten(d: Draft, question: unknown): Draft {
  if (d.followUp.state !== "writing") return d;
  const q = typeof question === "string" ? question.trim() : "";
  const followUp: FollowUp = q.length >= 1 && q.length <= FOLLOW_UP_MAX_CHARS ? { state: "asked", question: q } : { state: "failed" };
  const next = { ...d, followUp };
  return d.step.at === "followUp" ? { ...next, step: nextStep(next) } : next;
}

export function answerFollowUp(d: Draft, answer: TextAnswer): Draft {
  if (d.followUp.state === "writing") return moveOn({ ...d, followUp: { state: "skipped" } });
  if (d.followUp.state !== "asked") return d;
  return moveOn({ ...d, followUp: { state: "answered", question: d.followUp.question, answer }, send: "idle" });
}

export function moveOn(d: Draft): Draft {
  return { ...d, step: nextStep(d) };
}

// What the follow-up request carries: the `stall` prompt and text, and the
// other answered, not skipped questions as prompt and words.
export function followUpRequest(d: Draft): { question: string; answer: string; earlier: { question: string; answer: string }[] } | null {
  const stall = d.answers.stall;
  if (stall?.kind !== "text") return null;
  const earlier = INTERVIEW_ORDER.filter((id) => id !== "stall").flatMap((id) => {
    const words = answerWords(id, d.answers);
    return words === null ? [] : [{ question: questionOf(id, d.answers).prompt, answer: words }];
  });
  return { question: questionOf("stall", d.answers).prompt, answer: stall.text, earlier };
}

function answerWords(id: QuestionId, answers: Draft["answers"]): string | null {
  const a = answers[id];
  if (!a || a.kind === "skipped") return null;
  if (a.kind === "text") return a.text;
  const q = questionOf(id, answers);
  return q.kind === "choice" ? (q.choices.find((c) => c.id === a.choiceId)?.label ?? null) : null;
}

export const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export type SendRequest = {
  answers: { id: QuestionId; question: string; answer: { kind: "choice"; choiceId: string; label: string } | TextAnswer }[];
  followUp: FollowUp;
  contact: { replyByEmail: boolean; email: string | null };
};

// The request of a send, or the line that stops it. `accountEmail` is the
// saved account's email, null for a guest.
export function sendRequest(d: Draft, accountEmail: string | null): { request: SendRequest; replyTo: string | null } | { problem: string } {
  const typed = d.email.trim();
  if (!(accountEmail && d.replyByEmail) && typed !== "" && !EMAIL.test(typed)) return { problem: TEXT.feedbackInterview.badEmail };
  const replyTo = accountEmail && d.replyByEmail ? accountEmail : !accountEmail && EMAIL.test(typed) ? typed : null;
  const answers = INTERVIEW_ORDER.flatMap((id) => {
    const a = d.answers[id];
    if (!a) return [];
    const q = questionOf(id, d.answers);
    const answer = a.kind === "choice" ? { kind: "choice" as const, choiceId: a.choiceId, label: q.kind === "choice" ? (q.choices.find((c) => c.id === a.choiceId)?.label ?? a.choiceId) : a.choiceId } : a;
    return [{ id, question: q.prompt, answer }];
  });
  const f = d.followUp;
  const followUp: FollowUp = f.state === "answered" ? f : { state: f.state === "failed" || f.state === "skipped" ? f.state : "none" };
  return { request: { answers, followUp, contact: { replyByEmail: replyTo !== null, email: replyTo } }, replyTo };
}

// The usage name of closing before sending, by the step reached.
export function closedAtEvent(step: Step): string | null {
  if (step.at === "sent") return null;
  const at = step.at === "question" ? step.id.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`) : step.at === "followUp" ? "follow_up" : "contact";
  return `feedback_closed_at_${at}`;
}

export function answeredCount(d: Draft): number {
  return INTERVIEW_ORDER.filter((id) => d.answers[id]).length;
}

export function isEmptyDraft(d: Draft): boolean {
  return answeredCount(d) === 0 && d.followUp.state === "none" && d.email.trim() === "" && !d.replyByEmail;
}

// ---- the stored draft ----------------------------------------------------------

function readAnswer(v: unknown): Answer | null {
  if (typeof v !== "object" || v === null) return null;
  const a = v as Record<string, unknown>;
  if (a.kind === "choice" && typeof a.choiceId === "string") return { kind: "choice", choiceId: a.choiceId };
  if (a.kind === "text" && typeof a.text === "string" && a.text.trim() !== "") return { kind: "text", text: clipInterviewAnswer(a.text) };
  if (a.kind === "skipped") return { kind: "skipped" };
  return null;
}

function readFollowUp(v: unknown): FollowUp {
  if (typeof v !== "object" || v === null) return { state: "none" };
  const f = v as Record<string, unknown>;
  if (f.state === "writing" || f.state === "failed" || f.state === "skipped") return { state: f.state };
  if (f.state === "asked" && typeof f.question === "string" && f.question.trim() !== "") return { state: "asked", question: f.question.trim().slice(0, FOLLOW_UP_MAX_CHARS) };
  if (f.state === "answered" && typeof f.question === "string") {
    const a = readAnswer(f.answer);
    if (a && a.kind !== "choice") return { state: "answered", question: f.question, answer: a };
  }
  return { state: "none" };
}

// An unreadable or sent draft reads as empty; a stored "sending" as idle.
export function readDraft(v: unknown): Draft {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return emptyDraft();
  const r = v as Record<string, unknown>;
  const step = r.step as Record<string, unknown> | undefined;
  if (step?.at === "sent") return emptyDraft();
  const answers: Draft["answers"] = {};
  if (typeof r.answers === "object" && r.answers !== null)
    for (const id of INTERVIEW_ORDER) {
      const a = readAnswer((r.answers as Record<string, unknown>)[id]);
      if (a) answers[id] = a;
    }
  const base = { answers, followUp: readFollowUp(r.followUp) };
  let at: Step = nextStep(base);
  if (step?.at === "question" && INTERVIEW_ORDER.includes(step.id as QuestionId)) at = { at: "question", id: step.id as QuestionId };
  else if (step?.at === "contact" && at.at === "contact") at = { at: "contact" };
  return {
    ...base,
    step: at,
    replyByEmail: r.replyByEmail === true,
    email: typeof r.email === "string" ? r.email.slice(0, 320) : "",
    send: r.send === "failed" || r.send === "limit" ? r.send : "idle",
  };
}

export function loadDraft(): Draft {
  return readDraft(storageJson(INTERVIEW_KEY));
}

export function saveDraft(d: Draft): void {
  if (d.step.at === "sent" || isEmptyDraft(d)) storageRemove(INTERVIEW_KEY);
  else storageSet(INTERVIEW_KEY, JSON.stringify(d));
}
