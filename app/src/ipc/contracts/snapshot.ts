// The app snapshot and the chat records in it (the chat list half; the
// message and turn halves come with the chat screens).
import { fail, isRecord } from "./read";

export type Chat = {
  id: string;
  title: string;
  folderPath: string;
  createdAt: string;
  updatedAt: string;
  appServerThreadId: string | null;
  projectIdentity: string | null;
};

const CHAT_CODE = "app_snapshot_chat_contract_invalid";

export function normalizeChat(v: unknown): Chat {
  if (!isRecord(v)) fail(CHAT_CODE, "app_snapshot");
  for (const k of ["id", "title", "folderPath", "createdAt", "updatedAt"])
    if (typeof v[k] !== "string") fail(CHAT_CODE, "app_snapshot");
  for (const k of ["appServerThreadId", "projectIdentity"])
    if (!(k in v) || (v[k] !== null && typeof v[k] !== "string")) fail(CHAT_CODE, "app_snapshot");
  return {
    id: v.id as string,
    title: v.title as string,
    folderPath: v.folderPath as string,
    createdAt: v.createdAt as string,
    updatedAt: v.updatedAt as string,
    appServerThreadId: v.appServerThreadId as string | null,
    projectIdentity: v.projectIdentity as string | null,
  };
}

export type AppSnapshot = {
  schemaVersion: number;
  version: string;
  authenticated: boolean;
  chats: Chat[];
  activeChat: Chat | null;
  hostMode: "app-window" | "editor-dock";
  hostChatId: string | null;
  chatHost: "dock" | "window" | null;
  activeProjectRead: boolean;
  chatLastAskedAt: Record<string, number>;
  chatsAsking: string[];
};

const CODE = "app_snapshot_contract_invalid";

function timeMap(v: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!isRecord(v)) return out;
  for (const [k, t] of Object.entries(v)) {
    const ms = typeof t === "string" ? Date.parse(t) : NaN;
    if (Number.isFinite(ms)) out[k] = ms;
  }
  return out;
}

export function normalizeAppSnapshot(v: unknown): AppSnapshot {
  if (!isRecord(v)) fail(CODE);
  if (!Number.isInteger(v.schemaVersion) || (v.schemaVersion as number) < 1) fail(CODE);
  if (typeof v.version !== "string" || v.version === "") fail(CODE);
  if (typeof v.authenticated !== "boolean") fail(CODE);
  if (!Array.isArray(v.chats)) fail(CODE);
  if (v.hostMode !== "app-window" && v.hostMode !== "editor-dock") fail(CODE);
  if (v.hostChatId !== undefined && v.hostChatId !== null && (typeof v.hostChatId !== "string" || v.hostChatId === ""))
    fail(CODE);
  const chats = v.chats.map(normalizeChat);
  const activeChat = v.activeChat === null || v.activeChat === undefined ? null : normalizeChat(v.activeChat);
  if (activeChat && !chats.some((c) => c.id === activeChat.id)) fail("app_snapshot_relationship_invalid", "app_snapshot");
  const chatHost = v.chatHost === "dock" || v.chatHost === "window" ? v.chatHost : null;
  return {
    schemaVersion: v.schemaVersion as number,
    version: v.version,
    authenticated: v.authenticated,
    chats,
    activeChat,
    hostMode: v.hostMode,
    hostChatId: (v.hostChatId) ?? null,
    chatHost,
    activeProjectRead: v.activeProjectRead !== false,
    chatLastAskedAt: timeMap(v.chatLastAskedAt),
    chatsAsking: Array.isArray(v.chatsAsking) ? v.chatsAsking.filter((x): x is string => typeof x === "string") : [],
  };
}
