// The app snapshot and the chat and message records in it. A snapshot that
// breaks its contract is refused whole; entries of maps and lists that are
// merely malformed are dropped one by one.
import { readOwnAiUsage, type OwnAiUsage, type UsageProvider } from "./ownAiUsage";
import { readAgentMarks, type AgentMarks } from "./liveTurn";
import { fail, isRecord, isWhole } from "./read";

export const CHAT_PERMISSION_MODES = ["plan", "ask", "edits", "full"] as const;
export type ChatPermissionMode = (typeof CHAT_PERMISSION_MODES)[number];
export const MAX_DIRECTOR_ATTACHMENTS = 8;

export function isChatPermissionMode(v: unknown): v is ChatPermissionMode {
  return typeof v === "string" && (CHAT_PERMISSION_MODES as readonly string[]).includes(v);
}

export function isEffortLevel(v: unknown): v is string {
  return typeof v === "string" && /^[a-z][a-z0-9_-]{0,31}$/.test(v);
}

export type Chat = {
  id: string;
  title: string;
  folderPath: string;
  createdAt: string;
  updatedAt: string;
  appServerThreadId: string | null;
  projectIdentity: string | null;
  modelKey: string | null;
  reasoningEffort: string | null;
  permissionMode: ChatPermissionMode | null;
};

const CHAT_CODE = "app_snapshot_chat_contract_invalid";

export function normalizeChat(v: unknown): Chat {
  if (!isRecord(v)) fail(CHAT_CODE, "app_snapshot");
  for (const k of ["id", "title", "folderPath", "createdAt", "updatedAt"])
    if (typeof v[k] !== "string") fail(CHAT_CODE, "app_snapshot");
  for (const k of ["appServerThreadId", "projectIdentity"])
    if (!(k in v) || (v[k] !== null && typeof v[k] !== "string")) fail(CHAT_CODE, "app_snapshot");
  if (v.modelKey !== undefined && v.modelKey !== null && typeof v.modelKey !== "string") fail(CHAT_CODE, "app_snapshot");
  if (v.reasoningEffort !== undefined && v.reasoningEffort !== null && !isEffortLevel(v.reasoningEffort)) fail(CHAT_CODE, "app_snapshot");
  if (v.permissionMode !== undefined && v.permissionMode !== null && !isChatPermissionMode(v.permissionMode)) fail(CHAT_CODE, "app_snapshot");
  return {
    id: v.id as string,
    title: v.title as string,
    folderPath: v.folderPath as string,
    createdAt: v.createdAt as string,
    updatedAt: v.updatedAt as string,
    appServerThreadId: v.appServerThreadId as string | null,
    projectIdentity: v.projectIdentity as string | null,
    modelKey: (v.modelKey) ?? null,
    reasoningEffort: (v.reasoningEffort) ?? null,
    permissionMode: (v.permissionMode) ?? null,
  };
}

export type AttachmentMeta = { kind: "image" | "text"; displayName: string; byteLength: number; sha256: string | null };
export type AssetReferenceMeta = { referenceId: string; sha256: string; displayName: string; projectPath: string; alreadyPresent: boolean };
export type TurnFacts = { startedAt: string; settledAt: string; ranOn: string | null; effort: string | null; ask: boolean };
export type NoteCard = { title: string; body: string; tryIt: string | null; docsUrl: string | null };
export type TipCard = { headline: string; body: string; tryAsking: string | null };

export type Message = {
  id: string;
  chatId: string;
  role: "user" | "assistant" | "system";
  content: string;
  createdAt: string;
  createdAtMs: number;
  revision: number;
  attachments: AttachmentMeta[];
  assetReferences: AssetReferenceMeta[];
  turn: TurnFacts | null;
  note: NoteCard | null;
  tip: TipCard | null;
};

const MESSAGE_CODE = "app_snapshot_message_contract_invalid";
const HEX64 = /^[0-9a-f]{64}$/;

// "res://" and a relative path without empty, "." or ".." segments,
// backslashes or NUL.
export function isProjectPath(v: unknown): v is string {
  if (typeof v !== "string" || !v.startsWith("res://")) return false;
  const rest = v.slice(6);
  if (rest === "" || rest.includes("\\") || rest.includes("\0")) return false;
  return rest.split("/").every((seg) => seg !== "" && seg !== "." && seg !== "..");
}

const cut = (v: unknown, max: number): string | null => {
  if (typeof v !== "string") return null;
  const t = v.trim();
  return t === "" ? null : Array.from(t).slice(0, max).join("");
};

function readNote(v: unknown): NoteCard | null {
  if (!isRecord(v)) return null;
  const title = cut(v.title, 60);
  const body = cut(v.body, 600);
  if (!title || !body) return null;
  let docsUrl: string | null = null;
  if (typeof v.docsUrl === "string") {
    try {
      const u = new URL(v.docsUrl);
      if (u.protocol === "https:" && u.hostname !== "") docsUrl = u.href;
    } catch {
      // Not an address: no link.
    }
  }
  return { title, body, tryIt: cut(v.tryIt, 240), docsUrl };
}

function readTip(v: unknown): TipCard | null {
  if (!isRecord(v)) return null;
  const headline = cut(typeof v.headline === "string" ? v.headline.replace(/\s+/g, " ").replace(/;/g, ",") : null, 60);
  const body = cut(v.body, 400);
  if (!headline || !body) return null;
  return { headline, body, tryAsking: cut(v.tryAsking, 200) };
}

function readAttachments(v: unknown): AttachmentMeta[] {
  if (v === undefined) return [];
  if (!Array.isArray(v) || v.length < 1 || v.length > MAX_DIRECTOR_ATTACHMENTS) fail(MESSAGE_CODE, "app_snapshot");
  return v.map((a) => {
    if (!isRecord(a) || (a.kind !== "image" && a.kind !== "text") || typeof a.displayName !== "string" || a.displayName === "" || !isWhole(a.byteLength))
      fail(MESSAGE_CODE, "app_snapshot");
    return { kind: a.kind, displayName: a.displayName, byteLength: a.byteLength, sha256: typeof a.sha256 === "string" ? a.sha256 : null };
  });
}

function readAssetReferences(v: unknown): AssetReferenceMeta[] {
  if (v === undefined) return [];
  if (!Array.isArray(v) || v.length === 0) fail(MESSAGE_CODE, "app_snapshot");
  const ids = new Set<string>();
  const paths = new Set<string>();
  return v.map((a) => {
    if (!isRecord(a) || typeof a.sha256 !== "string" || !HEX64.test(a.sha256) || a.referenceId !== `asset_${a.sha256}`) fail(MESSAGE_CODE, "app_snapshot");
    if (typeof a.displayName !== "string" || a.displayName === "" || !isProjectPath(a.projectPath) || typeof a.alreadyPresent !== "boolean") fail(MESSAGE_CODE, "app_snapshot");
    if (ids.has(a.referenceId) || paths.has(a.projectPath)) fail(MESSAGE_CODE, "app_snapshot");
    ids.add(a.referenceId);
    paths.add(a.projectPath);
    return { referenceId: a.referenceId, sha256: a.sha256, displayName: a.displayName, projectPath: a.projectPath, alreadyPresent: a.alreadyPresent };
  });
}

export function normalizeMessage(v: unknown): Message {
  if (!isRecord(v)) fail(MESSAGE_CODE, "app_snapshot");
  for (const k of ["id", "chatId", "content", "createdAt"]) if (typeof v[k] !== "string") fail(MESSAGE_CODE, "app_snapshot");
  if (!isWhole(v.revision)) fail(MESSAGE_CODE, "app_snapshot");
  if (v.role !== "user" && v.role !== "assistant" && v.role !== "system") fail(MESSAGE_CODE, "app_snapshot");
  const user = v.role === "user";
  const t = v.turn;
  const turn: TurnFacts | null =
    isRecord(t) && typeof t.startedAt === "string" && typeof t.settledAt === "string"
      ? { startedAt: t.startedAt, settledAt: t.settledAt, ranOn: typeof t.ranOn === "string" ? t.ranOn : null, effort: typeof t.effort === "string" ? t.effort : null, ask: t.ask === true }
      : null;
  const ms = Date.parse(v.createdAt as string);
  return {
    id: v.id as string,
    chatId: v.chatId as string,
    role: v.role,
    content: v.content as string,
    createdAt: v.createdAt as string,
    createdAtMs: Number.isFinite(ms) ? ms : 0,
    revision: v.revision,
    attachments: user ? readAttachments(v.attachments) : [],
    assetReferences: user ? readAssetReferences(v.assetReferences) : [],
    turn,
    note: v.role === "assistant" ? readNote(v.note) : null,
    tip: v.role === "assistant" ? readTip(v.tip) : null,
  };
}

export type StoredTurnFailure = { chatId: string; operationId: string; code: string; text: string; failedAt: string };
export type FolderStatus = "ok" | "missing" | "identity_changed";
// What start-up recovery set aside for the active chat's folder.
export type SetAside = { kind: "world_change" | "asset_import"; family: string | null; code: string; at: string };
export type Capability = "stage" | "native" | "inspect" | "blocked";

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
  chatPinnedAt: Record<string, number>;
  chatArchivedAt: Record<string, number>;
  chatsAsking: string[];
  chatsAskingAgents: Record<string, string>;
  chatsRunningAgents: Record<string, number>;
  // Helper agents' file holds, game runs and overwrites, by chat id.
  agentMarks: Map<string, AgentMarks>;
  chatsOnAsk: string[];
  chatsBuilding: string[];
  messages: Message[];
  activeChatLiveOperationId: string | null;
  activeChatFolderStatus: FolderStatus | null;
  activeChatSetAside: SetAside[];
  activeChatCapability: Capability | null;
  activeChatUnbuilt: boolean | null;
  chatTurnFailures: StoredTurnFailure[];
  ownAiUsage: Record<UsageProvider, OwnAiUsage | null>;
  readSteps: Record<string, number>;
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

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

function readTurnFailures(v: unknown): StoredTurnFailure[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((f) =>
    isRecord(f) && typeof f.chatId === "string" && typeof f.operationId === "string" && typeof f.code === "string" && f.code !== "" && typeof f.text === "string" && typeof f.failedAt === "string"
      ? [{ chatId: f.chatId, operationId: f.operationId, code: f.code, text: f.text, failedAt: f.failedAt }]
      : [],
  );
}

function readSetAside(v: unknown): SetAside[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((e) =>
    isRecord(e) && (e.kind === "world_change" || e.kind === "asset_import")
      ? [{ kind: e.kind, family: typeof e.family === "string" && e.family !== "" ? e.family : null, code: typeof e.code === "string" ? e.code : "", at: typeof e.at === "string" ? e.at : "" }]
      : [],
  );
}

function oneOf<T extends string>(v: unknown, allowed: readonly T[]): T | null {
  return typeof v === "string" && (allowed as readonly string[]).includes(v) ? (v as T) : null;
}

const triState = (v: unknown): boolean | null => (typeof v === "boolean" ? v : null);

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
  if (v.messages !== undefined && !Array.isArray(v.messages)) fail(CODE);
  const messages = ((v.messages as unknown[] | undefined) ?? []).map(normalizeMessage);
  if (messages.some((m) => m.chatId !== activeChat?.id)) fail("app_snapshot_relationship_invalid", "app_snapshot");
  const live = v.activeChatLiveOperationId;
  if (live !== undefined && live !== null && typeof live !== "string") fail(CODE);
  const readSteps: Record<string, number> = {};
  if (isRecord(v.readSteps)) for (const [k, n] of Object.entries(v.readSteps)) if (/^[a-z]{1,32}$/.test(k) && isWhole(n)) readSteps[k] = n;
  const askingAgents: Record<string, string> = {};
  if (isRecord(v.chatsAskingAgents)) for (const [k, n] of Object.entries(v.chatsAskingAgents)) if (typeof n === "string" && n !== "") askingAgents[k] = n;
  const runningAgents: Record<string, number> = {};
  if (isRecord(v.chatsRunningAgents)) for (const [k, n] of Object.entries(v.chatsRunningAgents)) if (isWhole(n) && n > 0) runningAgents[k] = n;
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
    chatPinnedAt: timeMap(v.chatPinnedAt),
    chatArchivedAt: timeMap(v.chatArchivedAt),
    chatsAsking: strings(v.chatsAsking),
    chatsAskingAgents: askingAgents,
    chatsRunningAgents: runningAgents,
    agentMarks: readAgentMarks(v),
    chatsOnAsk: strings(v.chatsOnAsk),
    chatsBuilding: strings(v.chatsBuilding),
    messages,
    activeChatLiveOperationId: (live) ?? null,
    activeChatFolderStatus: oneOf(v.activeChatFolderStatus, ["ok", "missing", "identity_changed"] as const),
    activeChatSetAside: readSetAside(v.activeChatSetAside),
    activeChatCapability: oneOf(v.activeChatCapability, ["stage", "native", "inspect", "blocked"] as const),
    activeChatUnbuilt: triState(v.activeChatUnbuilt),
    chatTurnFailures: readTurnFailures(v.chatTurnFailures),
    ownAiUsage: readOwnAiUsage(v.ownAiUsage),
    readSteps,
  };
}
