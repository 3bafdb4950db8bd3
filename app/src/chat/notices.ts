// Turn notices: when a turn ends or a chat starts waiting for an answer,
// a sound, a notice in the page for a chat off screen, and otherwise a
// system notification through the program, worded for after play while
// that feature is on.
import { TEXT } from "../text/text";
import type { SettledTurn } from "../controller/turns";

const N = TEXT.chatNotices;
export const NOTICE_MS = 8000;
export const GIST_MAX = 120;

function plain(line: string): string {
  return line
    .replace(/^\s{0,3}#{1,6}\s+/, "")
    .replace(/^\s*(?:>\s*)+/, "")
    .replace(/^\s*(?:(?:[-*+]|\d+[.)])\s+)+/, "")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/`([^`]*)`/g, "$1")
    .replace(/(\*\*|__|~~|\*|_)(.+?)\1/g, "$2")
    .replace(/\s+/g, " ")
    .trim();
}

// The first line with words, cut to 120 characters at a blank past the 60th.
export function replyGist(text: string): string {
  for (const raw of text.split("\n")) {
    const line = plain(raw);
    if (line === "") continue;
    const chars = Array.from(line);
    if (chars.length <= GIST_MAX) return line;
    let cut = chars.slice(0, GIST_MAX - 1).join("");
    const blank = cut.lastIndexOf(" ");
    if (blank > 60) cut = cut.slice(0, blank);
    return `${cut.trim()}…`;
  }
  return "";
}

// The gist of the last paragraph that has one, code blocks left out.
export function replyEndGist(text: string): string {
  const paragraphs = text.replace(/```[\s\S]*?(```|$)/g, "").split(/\n\s*\n/);
  for (let i = paragraphs.length - 1; i >= 0; i--) {
    const g = replyGist(paragraphs[i]);
    if (g) return g;
  }
  return "";
}

export function chatNoticeHeadline(chat: string, endedWith: SettledTurn["endedWith"] | "asking", agent: string | null = null): string {
  switch (endedWith) {
    case "ready":
      return N.ready(chat);
    case "plan":
      return N.brief(chat);
    case "failed":
      return N.failed(chat);
    case "reply":
      return N.finished(chat);
    case "asking":
      return agent ? N.agentNeedsInput(agent, chat) : N.needsInput(chat);
  }
}

export type AfterPlayKind = "build" | "question" | "failed";
export type AfterPlayNotice = { title: string; body: string; kind: AfterPlayKind; playLabel: string | null };

export function afterPlayNoticeHeadline(name: string, kind: AfterPlayKind): string {
  const A = N.afterPlay;
  return kind === "build" ? A.ready(name) : kind === "question" ? A.needsYou(name) : A.failed(name);
}

// The system notification's words after play: a failed turn, a turn that
// built, a brief or a question; a plain reply keeps the usual words (null).
// `gist` is the failure sentence's, the reply's end or the question's gist.
export function afterPlayNoticeOf(x: { endedWith: SettledTurn["endedWith"] | "asking"; built: boolean; chat: string; game: string | null; gist: string }): AfterPlayNotice | null {
  const kind: AfterPlayKind | null =
    x.endedWith === "failed" ? "failed" : x.built || x.endedWith === "ready" ? "build" : x.endedWith === "plan" || x.endedWith === "asking" ? "question" : null;
  if (kind === null) return null;
  const body = x.gist || (x.game ? x.chat : "");
  return { title: afterPlayNoticeHeadline(x.game || x.chat, kind), body, kind, playLabel: kind === "build" ? N.afterPlay.play : null };
}

export function noticeDetail(game: string | null, gist: string): string {
  return [game, gist].filter((x): x is string => !!x).join(" · ");
}

// A sine tone: 880 Hz when a turn completes, 220 Hz when it failed; loudness
// rising to full at half the duration and back to nothing at its end.
export function playDesktopChatCue(failed: boolean, durationMs: number): void {
  const Ctx = (window as unknown as { AudioContext?: typeof AudioContext }).AudioContext;
  if (!Ctx || durationMs <= 0) return;
  try {
    const ctx = new Ctx();
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    const t = ctx.currentTime;
    const d = durationMs / 1000;
    osc.type = "sine";
    osc.frequency.value = failed ? 220 : 880;
    gain.gain.setValueAtTime(0, t);
    gain.gain.linearRampToValueAtTime(1, t + d / 2);
    gain.gain.linearRampToValueAtTime(0, t + d);
    osc.connect(gain).connect(ctx.destination);
    osc.start(t);
    osc.stop(t + d);
    osc.onended = () => void ctx.close().catch(() => {});
  } catch {
    // No sound where audio is unavailable.
  }
}
