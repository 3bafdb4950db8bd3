// When the one-line chat rating is due, and its store in page storage. The
// line itself belongs under a chat's transcript; this holds the rule and
// the record it keeps.
import { storageJson, storageRemove, storageSet } from "../shell/pageStorage";

export const CHAT_RATING_KEY = "zembrook.desktop.chat-rating.v1";
export const CHAT_RATING_MIN_TURNS = 3;
export const CHAT_RATING_GAP_MS = 86_400_000;
export const CHAT_RATING_NOTE_MAX_CHARS = 500;
export const CHAT_RATING_KEPT_CHATS = 400;

export type RatingAnswer = "bad" | "fine" | "good" | "dismissed";
export type RatingTrigger = "turns" | "first_play";
export type ChatRatingEntry = { turns: number; at: number; answer: RatingAnswer | null; trigger: RatingTrigger };
export type ChatRatingStore = { chats: Record<string, ChatRatingEntry>; lastAskedAt: number | null; firstPlay: { chatId: string; turns: number } | null };

const EMPTY: ChatRatingStore = { chats: {}, lastAskedAt: null, firstPlay: null };
const whole = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;

// Unreadable entries are dropped; an unreadable store reads as empty.
export function readChatRatingStore(v: unknown): ChatRatingStore {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return { ...EMPTY, chats: {} };
  const r = v as Record<string, unknown>;
  const chats: Record<string, ChatRatingEntry> = {};
  if (typeof r.chats === "object" && r.chats !== null && !Array.isArray(r.chats))
    for (const [id, e] of Object.entries(r.chats as Record<string, unknown>)) {
      if (typeof e !== "object" || e === null) continue;
      const x = e as Record<string, unknown>;
      const answer = x.answer === null || x.answer === undefined ? null : ["bad", "fine", "good", "dismissed"].includes(x.answer as string) ? (x.answer as RatingAnswer) : undefined;
      const trigger = x.trigger === "turns" || x.trigger === "first_play" ? x.trigger : undefined;
      if (!whole(x.turns) || !whole(x.at) || answer === undefined || trigger === undefined) continue;
      chats[id] = { turns: x.turns, at: x.at, answer, trigger };
    }
  const fp = r.firstPlay as Record<string, unknown> | null | undefined;
  const firstPlay = fp && typeof fp === "object" && typeof fp.chatId === "string" && whole(fp.turns) ? { chatId: fp.chatId, turns: fp.turns } : null;
  return { chats, lastAskedAt: whole(r.lastAskedAt) ? r.lastAskedAt : null, firstPlay };
}

export function loadChatRatingStore(): ChatRatingStore {
  return readChatRatingStore(storageJson(CHAT_RATING_KEY));
}

// Keeps the last 400 chats by the time they were asked.
export function saveChatRatingStore(store: ChatRatingStore): void {
  const kept = Object.entries(store.chats)
    .sort((a, b) => b[1].at - a[1].at)
    .slice(0, CHAT_RATING_KEPT_CHATS);
  const out = { ...store, chats: Object.fromEntries(kept) };
  if (!kept.length && out.lastAskedAt === null && out.firstPlay === null) storageRemove(CHAT_RATING_KEY);
  else storageSet(CHAT_RATING_KEY, JSON.stringify(out));
}

export type RatingDue = "ask" | "asking" | null;

export function chatRatingDue(store: ChatRatingStore, chatId: string, turns: number, now: number): RatingDue {
  const asked = store.chats[chatId];
  if (asked) return asked.answer === null && asked.turns === turns ? "asking" : null;
  const everAsked = store.lastAskedAt !== null || Object.keys(store.chats).length > 0;
  if (!everAsked && store.firstPlay?.chatId === chatId && turns > store.firstPlay.turns) return "ask";
  if (turns < CHAT_RATING_MIN_TURNS) return null;
  if (store.lastAskedAt !== null && now >= store.lastAskedAt && now - store.lastAskedAt < CHAT_RATING_GAP_MS) return null;
  return "ask";
}

// Showing an "ask" records the chat as asked.
export function recordAsked(store: ChatRatingStore, chatId: string, turns: number, now: number): { store: ChatRatingStore; trigger: RatingTrigger } {
  const everAsked = store.lastAskedAt !== null || Object.keys(store.chats).length > 0;
  const trigger: RatingTrigger = !everAsked && store.firstPlay?.chatId === chatId && turns > store.firstPlay.turns ? "first_play" : "turns";
  return { store: { ...store, chats: { ...store.chats, [chatId]: { turns, at: now, answer: null, trigger } }, lastAskedAt: now }, trigger };
}

// The first build played before any rating was asked.
export function recordFirstPlay(store: ChatRatingStore, chatId: string, turns: number): ChatRatingStore {
  const everAsked = store.lastAskedAt !== null || Object.keys(store.chats).length > 0;
  return everAsked || store.firstPlay ? store : { ...store, firstPlay: { chatId, turns } };
}

// White-space runs folded, at most two line breaks in a row, 500 characters.
export function cleanRatingNote(text: string): string {
  return text
    .replace(/[^\S\n]+/g, " ")
    .replace(/ *\n */g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim()
    .slice(0, CHAT_RATING_NOTE_MAX_CHARS);
}
