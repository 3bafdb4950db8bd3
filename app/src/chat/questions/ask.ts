// Questions the director asks during a turn: the question line, the
// composed answers, the answers remembered per chat, and a row's status.
import { isRecord } from "../../ipc/contracts/read";
import { storageJson, storageSet } from "../../shell/pageStorage";
import { TEXT } from "../../text/text";

export const ASK_PREFIX = "ZEMBROOK_ASK:";
export const DIRECTOR_ASK_PERMISSION_KEY = "permission";
export const DIRECTOR_ASK_ALLOW_ALL_EDITS = TEXT.director.ask.allowAllEdits;
export const DIRECTOR_ASK_USE_RECOMMENDATION = TEXT.director.ask.useRecommendation;
export const REMEMBERED_ANSWERS_KEPT = 100;

export type AskOption = { label: string; description: string };
export type AskQuestion = { key: string; question: string; header: string | null; detail: string | null; options: AskOption[] };
export type AskLine = { requestId: string | number; questions: AskQuestion[] };
export type Answers = Record<string, string>;

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

// The question of an assistant message, or null when the line is not one
// (it then shows as plain text).
export function parseAskLine(content: string): AskLine | null {
  const t = content.trim();
  if (!t.startsWith(ASK_PREFIX)) return null;
  let v: unknown;
  try {
    v = JSON.parse(t.slice(ASK_PREFIX.length));
  } catch {
    return null;
  }
  if (!isRecord(v)) return null;
  const rid = v.requestId;
  if (!((typeof rid === "string" && rid.trim() !== "") || (typeof rid === "number" && Number.isFinite(rid)))) return null;
  if (!Array.isArray(v.questions)) return null;
  const questions: AskQuestion[] = [];
  for (const q of v.questions) {
    if (!isRecord(q) || text(q.key) === "" || text(q.question) === "") continue;
    const options = Array.isArray(q.options)
      ? q.options.flatMap((o) => (isRecord(o) && text(o.label) !== "" ? [{ label: text(o.label), description: text(o.description) }] : []))
      : [];
    questions.push({ key: text(q.key), question: text(q.question), header: text(q.header) || null, detail: text(q.detail) || null, options });
  }
  if (!questions.length) return null;
  return { requestId: rid, questions };
}

// The label without a parenthesised "recommended" mark.
export function cleanLabel(label: string): string {
  return label.replace(/\s*[(（]\s*recommended\s*[)）]\s*/gi, " ").replace(/\s+/g, " ").trim();
}

export function isDecisionCard(ask: AskLine): boolean {
  return ask.questions.length === 1 && ask.questions[0].key === DIRECTOR_ASK_PERMISSION_KEY;
}

// A choice per question: an option's index, or "own" with the typed text.
export type Choice = { option: number } | { own: string };

export function initialChoice(q: AskQuestion): Choice {
  return q.options.length ? { option: 0 } : { own: "" };
}

const fallback = (q: AskQuestion) => (q.options[0] ? cleanLabel(q.options[0].label) : DIRECTOR_ASK_USE_RECOMMENDATION);

export function composeAnswers(ask: AskLine, choices: readonly (Choice | undefined)[]): Answers {
  const out: Answers = {};
  ask.questions.forEach((q, i) => {
    const c = choices[i] ?? initialChoice(q);
    if ("option" in c && q.options[c.option]) out[q.key] = cleanLabel(q.options[c.option].label);
    else if ("own" in c && c.own.trim() !== "") out[q.key] = c.own.trim();
    else out[q.key] = fallback(q);
  });
  return out;
}

// The box's text is the own answer of the current question when that
// question is set to its own answer (typing sets it so: `typedChoice`).
export function withTypedAnswer(choices: readonly Choice[], page: number, typed: string): Choice[] {
  return choices.map((c, i) => (i === page && "own" in c ? { own: typed } : c));
}

// Typing into the box switches the current question to its own answer.
export function typedChoice(choices: readonly Choice[], page: number, typed: string): Choice[] | null {
  const c = choices[page];
  return c && typed.trim() !== "" && !("own" in c) ? choices.map((x, i) => (i === page ? { own: typed } : x)) : null;
}

// Turning the pager: what was typed stays with its question, and the box
// takes the own answer typed earlier for the question turned to.
export function turnQuestionPage(choices: readonly Choice[], page: number, to: number, typed: string): { choices: Choice[]; text: string } {
  const kept = withTypedAnswer(choices, page, typed);
  const next = kept[to];
  return { choices: kept, text: next && "own" in next ? next.own : "" };
}

// Typed text answers the first question; the others take their recommended answers.
export function typedAnswers(ask: AskLine, typed: string): Answers {
  return composeAnswers(ask, ask.questions.map((q, i) => (i === 0 ? { own: typed } : initialChoice(q))));
}

export const recommendedAnswers = (ask: AskLine) => composeAnswers(ask, []);

export const rememberKey = (sessionId: string) => `zembrook.ask-answers:${sessionId}`;

export function readRemembered(sessionId: string): Record<string, Answers> {
  const v = storageJson(rememberKey(sessionId));
  const out: Record<string, Answers> = {};
  if (!isRecord(v)) return out;
  for (const [k, a] of Object.entries(v)) if (isRecord(a) && Object.values(a).every((x) => typeof x === "string")) out[k] = a as Answers;
  return out;
}

export function remember(sessionId: string, itemKey: string, answers: Answers | null): void {
  const all = readRemembered(sessionId);
  delete all[itemKey];
  if (answers) all[itemKey] = answers;
  storageSet(rememberKey(sessionId), JSON.stringify(Object.fromEntries(Object.entries(all).slice(-REMEMBERED_ANSWERS_KEPT))));
}

export type AskStatus = "waiting" | "answered" | "expired";

// The first showing of a question card in this page session is reported
// once: a page-session key per chat and question item keeps repeats out,
// also across a reload of the page. Storage that refuses counts as not
// shown (the report may then come again, which is harmless).
export const ASK_SHOWN_PREFIX = "zembrook.ask-shown:";
export const QUESTION_CARD_SHOWN_EVENT = "desktop.question_card_shown";

export function firstShowing(sessionId: string, itemKey: string, store: Pick<Storage, "getItem" | "setItem"> | null = pageSessionStore()): boolean {
  const key = `${ASK_SHOWN_PREFIX}${sessionId}:${itemKey}`;
  try {
    if (store?.getItem(key) === "1") return false;
    store?.setItem(key, "1");
  } catch {
    // A refused write still reports this showing.
  }
  return true;
}

function pageSessionStore(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.sessionStorage;
  } catch {
    return null;
  }
}
