// The turn half of DesktopLocalController: sends, cancels, answers, the
// chat reads of a running turn, parked sends, the first-turn retry, stored
// failure cards, turn modes, reverts, the cards a turn leaves (brief, floor,
// build ready, next steps, launch step, change-reach notice), the repair
// turns, the question watch, the editor's "Next" and chat removal. Screens
// call these and render `ControllerState.conversation`; they never call a
// turn command themselves.
//
// Not done here today: the launch block (the launch plan does not exist
// yet, so the read yields none), the play pipeline's parts (the game is
// never known to run, so no change-reach notice shows and no "Next" is
// sent; builds never open themselves; no run-errors repair), the video
// run's finish, the motion-capture offer and the heard launch facts (their
// features fill those fields), and the editor dock's first message.
import { markFirstMessage } from "../updates/firstMessage";
import type { LocalSync } from "../ipc/localSync";
import type { AgentMarks } from "../ipc/contracts/liveTurn";
import { CommandError, errorText } from "../ipc/errors";
import { normalizeAppSnapshot, normalizeChat, type AppSnapshot, type Chat, type ChatPermissionMode, type Message } from "../ipc/contracts/snapshot";
import { readChangedFiles, readFileVersions, readTurnChanges, type ChangedFile, type FileVersions, type TurnChanges } from "../ipc/contracts/turnFiles";
import { readContextUsage, type ContextUsage } from "../chat/picker/models";
import { readPeek } from "../chat/list/chatRows";
import { isOperationId, readRestoreCount, readStoredTurnResult, readUndoStatus, type TurnResult } from "../ipc/contracts/turn";
import { readFolderCheck } from "../ipc/contracts/projects";
import { readMotionCaptureOffer } from "../ipc/contracts/motionCapture";
import { readDeveloperSettings } from "../ipc/contracts/settings";
import { isChatId, isRecord } from "../ipc/contracts/read";
import { readChatMessages } from "../ipc/contracts/chatMessages";
import { classifyLocalDirectorFailure, localDirectorProjectBusyChatId, publicFailureCode as publicFailureCodeOf } from "../chat/records/failures";
import { mergeMessages, messagesAfterOf, ReadOrder } from "../chat/records/merge";
import { findingsRepairText, scriptsRepairText } from "./repairs";
import { briefKey, cardsAfterResult, gameNextOffer, NO_CARDS, planCodeUndo, sameGameNext, type BriefCard, type ChatCards, type GameNext } from "./cards";
import type { Brief } from "../chat/cards/brief";
import { actionFailedReport } from "./reports";
import { TurnClient } from "./turnClient";
import { within, type Timers } from "../shell/timers";
import { storageGet, storageJson, storageRemove, storageSet } from "../shell/pageStorage";
import { PARKED_KEY, appendToDraft, readDraft, readParked, writeDraft, writeParked } from "../shell/chatStorage";
import { TEXT } from "../text/text";
import type { JsonValue } from "../ipc/generated/commands";

export const LOCAL_SESSION_ID_PREFIX = "local:";
export const SEND_ALREADY_STARTING = "local_director_send_starting";
export const LAUNCH_BLOCK_READ_MS = 1500;
export const PARKED_SEND_POLL_MS = 1500;
export const PARKED_SEND_RESUME_MS = 10 * 60_000;
export const PARKED_SEND_LIVE_MS = 10_000;
export const FIRST_TURN_RETRY_MS = 3000;
export const STREAMED_READ_DELAY_MS = 300;
export const LIVE_WATCH_MS = 1500;
export const FIRST_TURN_KEY = "zembrook.first-turn-retry";
export const DISMISSED_FAILURES_KEY = "zembrook.desktop.dismissed-turn-failures.v1";
export const DISMISSED_FAILURES_KEPT = 200;
export const GAME_DEV_NOTES_KEY = "zembrook.desktop.game-dev-notes.v2";
export const BUILD_TIPS_KEY = "zembrook.desktop.build-tips.v1";
export const CHAT_DELETE_MAX = 500;
export const CHAT_TITLE_MAX_LENGTH = 160;
export const TURN_STREAMED_EVENT = "desktop:turn_streamed";
export const CHATS_DELETED_EVENT = "desktop:chats_deleted";
export const MOTION_CAPTURE_OFFER_EVENT = "desktop_motion_capture_offer";
export const BRIEF_DRAWN_CHECK_MS = 10_000;
export const QUESTION_WATCH_MS = 2000;
export const QUESTION_WATCH_MISSES = 3;
export const POST_TURN_REFRESH_BOUND_MS = 90_000;
export const RESULT_READS = 20;
export const RESULT_READ_SPACING_MS = 250;
export const REPAIR_WAITS_MS = [5000, 30_000, 120_000] as const;
export const REPAIR_FREE_CHECK_MS = 1000;
export const TERMINAL_REFRESH_FAILED = "director_terminal_post_refresh_failed";
export const CANCEL_REFRESH_FAILED = "director_cancel_post_refresh_failed";

// The cards of one chat as the state holds them (active, beside or none).
export function cardsOf(c: ConversationState, sessionId: string, activeSessionId: string | null): ChatCards {
  if (sessionId === activeSessionId) return c;
  if (sessionId === c.besideSessionId && c.besideCards) return c.besideCards;
  return NO_CARDS;
}

export class SendStoppedBeforeTurnError extends CommandError {
  constructor() {
    super("send_director_message", "local_director_cancelled");
  }
}
export class SendParkedError extends CommandError {
  constructor(readonly busyChatId: string) {
    super("send_director_message", "send_parked");
  }
}
export class SendRetryingError extends CommandError {
  constructor() {
    super("send_director_message", "send_retrying");
  }
}

export type SentMessage = { text: string; attachmentPaths: string[]; assetReferences: unknown[]; at: number | null };
export type TurnFailureCard = { code: string; sent: SentMessage | null; operationId?: string };
export type ParkedSendState = { text: string; attachmentPaths: string[]; assetReferences: unknown[]; busyChatId: string };
// `text` is what the bubble shows; `message` what was sent (they differ
// when the send named a shorter text to show).
export type Optimistic = { id: string; text: string; message: string; at: number; before: readonly string[] };
export type Peek = ReturnType<typeof readPeek>;
export type TurnMode = "build" | "ask";
export type SendOptions = {
  turnKind?: "ask";
  go?: boolean;
  goContinuation?: boolean;
  video?: boolean;
  conceptSheet?: boolean;
  compactFirst?: boolean;
  shown?: string;
  runErrorsFix?: boolean;
  launchBlock?: boolean;
  // A turn the controller started to repair the last one.
  repair?: boolean;
  retry?: boolean;
};
export type SettledTurn = { sessionId: string; endedWith: "ready" | "plan" | "reply" | "failed"; onScreen: boolean; reply: string; built: boolean; failureCode: string | null };

export type ConversationState = {
  sendingSessionIds: readonly string[];
  cancellingSessionIds: readonly string[];
  failedSessionIds: readonly string[];
  unreadSessionIds: readonly string[];
  askingSessionIds: readonly string[];
  buildingSessionIds: readonly string[];
  turnFailures: Readonly<Record<string, TurnFailureCard>>;
  parkedSends: Readonly<Record<string, ParkedSendState>>;
  turnStartedAt: Readonly<Record<string, number>>;
  cancelPressedAt: Readonly<Record<string, number>>;
  runningAgents: Readonly<Record<string, number>>;
  // The helper agent whose question a chat waits on, by session.
  askingAgents: Readonly<Record<string, string>>;
  // Helper agents' marks (held files, game runs, overwrites), by session.
  agentMarks: Readonly<Record<string, AgentMarks>>;
  // Chats whose turn runs without this page driving it (another page, the
  // editor dock): session id to when this page first saw it running.
  liveElsewhere: Readonly<Record<string, number>>;
  chatReadFailures: Readonly<Record<string, string>>;
  messages: Readonly<Record<string, readonly Message[]>>;
  liveOperations: Readonly<Record<string, string>>;
  optimistic: Readonly<Record<string, Optimistic>>;
  // Stored user messages shown by another text than their own (a send that
  // named the text to show), by session and message id.
  displayTexts: Readonly<Record<string, Readonly<Record<string, string>>>>;
  turnModes: Readonly<Record<string, TurnMode>>;
  chatsOnAsk: readonly string[];
  besideSessionId: string | null;
  // The cards of the chat beside the active one (the active chat's are
  // the state's own, below).
  besideCards: ChatCards | null;
  // The chat opened again after an update restart.
  updateReopenedSessionId: string | null;
  // The project facts of each chat's last full read, for its notices.
  projectFacts: Readonly<Record<string, ProjectFacts>>;
  error: string | null;
} & ChatCards;

export type ProjectFacts = { folderStatus: AppSnapshot["activeChatFolderStatus"]; setAsideImports: number };

const NONE: readonly string[] = Object.freeze([]);

export function emptyConversation(): ConversationState {
  return {
    sendingSessionIds: NONE,
    cancellingSessionIds: NONE,
    failedSessionIds: NONE,
    unreadSessionIds: NONE,
    askingSessionIds: NONE,
    buildingSessionIds: NONE,
    turnFailures: {},
    parkedSends: {},
    turnStartedAt: {},
    cancelPressedAt: {},
    runningAgents: {},
    askingAgents: {},
    agentMarks: {},
    liveElsewhere: {},
    chatReadFailures: {},
    messages: {},
    liveOperations: {},
    optimistic: {},
    displayTexts: {},
    turnModes: {},
    chatsOnAsk: NONE,
    besideSessionId: null,
    ...NO_CARDS,
    besideCards: null,
    updateReopenedSessionId: null,
    projectFacts: {},
    error: null,
  };
}

export const chatIdOf = (sessionId: string) => (sessionId.startsWith(LOCAL_SESSION_ID_PREFIX) ? sessionId.slice(LOCAL_SESSION_ID_PREFIX.length) : sessionId);
export const sessionOf = (chatId: string) => LOCAL_SESSION_ID_PREFIX + chatId;

const withId = (list: readonly string[], id: string, on: boolean): readonly string[] => {
  const has = list.includes(id);
  if (has === on) return list;
  const next = on ? [...list, id] : list.filter((x) => x !== id);
  return next.length ? Object.freeze(next) : NONE;
};
const without = <T>(map: Readonly<Record<string, T>>, key: string): Readonly<Record<string, T>> => {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
};

// At most 500 session ids, no duplicates, each a local chat.
export function checkChatDeleteSelection(sessionIds: readonly string[]): void {
  if (sessionIds.length === 0 || sessionIds.length > CHAT_DELETE_MAX || new Set(sessionIds).size !== sessionIds.length || sessionIds.some((s) => !s.startsWith("local:chat_")))
    throw new CommandError("delete_chats", "chat_delete_selection_invalid");
}

const choice = (key: string, fallback: boolean) => {
  const v = storageGet(key);
  return v === "on" ? true : v === "off" ? false : fallback;
};

type ParkedEntry = { text: string; attachmentPaths: string[]; assetReferences: unknown[]; busyChatId: string; heartbeatAt: number; owner: string | null };

export type TurnsHost = {
  sync: LocalSync;
  timers: Timers;
  conversation(): ConversationState;
  setConversation(patch: Partial<ConversationState>): void;
  chats(): readonly Chat[];
  activeSessionId(): string | null;
  applyList(snap: AppSnapshot): void;
  after(ms: number, fn: () => void): void;
  // The launch plan's facts of a folder, or null.
  readLaunchBlock?(folder: string): Promise<unknown>;
  pageId?: string;
  // Product events, through the shell's one path (an unofficial build
  // sends none); fire-and-forget.
  report(eventName: string, metadata: { [key: string]: JsonValue }): void;
  // The page's host: the app window, the editor dock or a browser tab.
  host?: "window" | "dock" | "browser";
  // A browser tab's session: calls back once it is connected again.
  onReconnect?(fn: () => void): void;
  // Makes a chat the selected one (the shell's selection).
  selectChat?(sessionId: string): void;
  // The chat the editor hosts when this page is its dock, else null.
  editorChatId?(): string | null;
  // Play pipeline facts; none of them exists yet, so all default to no.
  gameRunning?(chatId: string): boolean;
  previewRefreshPending?(chatId: string): boolean;
  autoOpenBuilds?(): boolean;
  afterPlay?(): boolean;
  visible?(): boolean;
};

export class DirectorTurns {
  readonly client: TurnClient;
  private readonly order = new ReadOrder();
  // The newest read applied to each chat's messages: two panes poll two
  // chats at once, and one chat's late answer must not drop the other's.
  private readonly chatOrder = new Map<string, number>();
  private readonly gens = new Map<string, number>();
  private readonly cancels = new Map<string, { gen: number; attempt: Promise<void> }>();
  private readonly endedDuringCancel = new Set<string>();
  private readonly launchReads = new Set<string>();
  private readonly stoppedInRead = new Set<string>();
  private readonly endRead = new Map<string, () => void>();
  private readonly repairing = new Set<string>();
  private readonly following = new Set<string>();
  private readonly streamedReads = new Set<string>();
  private readonly seenFailures = new Set<string>();
  private readonly unbuilt = new Map<string, boolean>();
  private readonly settledListeners = new Set<(t: SettledTurn) => void>();
  private readonly parkedEntries = new Map<string, ParkedEntry>();
  private parkedPolling = false;
  // The list read woken by other chats' output: "armed" waits out the
  // spacing, "again" asks for one more read after the one in flight.
  private listRead: "idle" | "armed" | "reading" | "again" = "idle";
  private liveWatching = false;
  private reclaimArmed = false;
  // Chats read whole at least once; later turn reads ask only for the tail.
  private readonly readWhole = new Set<string>();
  private nonce = 0;
  private disposed = false;
  // Cards per chat; the state shows those of the active and beside chats.
  private readonly chatCards = new Map<string, ChatCards>();
  private readonly seenBriefs = new Set<string>();
  private readonly briefChecks = new Map<string, { brief: BriefCard; drawn: string | null }>();
  private nextCardId = 1;
  private readonly typing = new Set<string>();
  private readonly askShown = new Map<string, { agent: string | null; question: string }>();
  private questionWatch: { armed: boolean; misses: number; session: string | null } = { armed: false, misses: 0, session: null };
  private readonly questionMissReported = new Set<string>();
  private lastGameNext: GameNext | null = null;
  private readonly adopted = new Set<string>();
  private chatHost: { mode: AppSnapshot["chatHost"]; chatId: string | null } = { mode: null, chatId: null };
  private activeProject: { chatId: string; capability: AppSnapshot["activeChatCapability"]; folderStatus: AppSnapshot["activeChatFolderStatus"] } | null = null;
  readonly pageId: string;

  constructor(private readonly host: TurnsHost) {
    this.pageId = host.pageId ?? `page-${Math.random().toString(36).slice(2)}-${host.timers.now().toString(36)}`;
    this.client = new TurnClient(host.sync, host.timers, { full: (c) => this.readFull(c), turn: (c) => this.refreshDuringTurn(c) }, (operationId, pollErrors) => {
      void host.sync.invoke("note_director_turn_poll_errors", { operationId, pollErrors }).catch(() => {});
    });
  }

  private get s(): ConversationState {
    return this.host.conversation();
  }

  private set(patch: Partial<ConversationState>): void {
    if (this.disposed) return;
    this.host.setConversation(patch);
    this.tellGameNext();
  }

  private mark(key: "sendingSessionIds" | "cancellingSessionIds" | "failedSessionIds" | "unreadSessionIds", sessionId: string, on: boolean): void {
    const next = withId(this.s[key], sessionId, on);
    if (next !== this.s[key]) this.set({ [key]: next });
  }

  // The command surface, for the chat screen's other reads (chatReads.ts).
  get sync(): LocalSync {
    return this.host.sync;
  }

  isSending(sessionId: string): boolean {
    return this.s.sendingSessionIds.includes(sessionId);
  }

  onTurnSettled(listener: (t: SettledTurn) => void): () => void {
    this.settledListeners.add(listener);
    return () => this.settledListeners.delete(listener);
  }

  private settled(t: SettledTurn): void {
    for (const l of this.settledListeners) {
      try {
        l(t);
      } catch {
        // A listener's fault stays its own.
      }
    }
  }

  report(eventName: string, metadata: { [key: string]: JsonValue }): void {
    this.host.report(eventName, metadata);
  }

  private chatOf(sessionId: string): Chat | undefined {
    const id = chatIdOf(sessionId);
    return this.host.chats().find((c) => c.id === id);
  }

  private onScreen(sessionId: string): boolean {
    return this.host.activeSessionId() === sessionId || this.s.besideSessionId === sessionId;
  }

  // True when read `seq` is the newest yet for the chat's messages (and marks it).
  private takeChat(chatId: string, seq: number): boolean {
    if (seq <= (this.chatOrder.get(chatId) ?? 0)) return false;
    this.chatOrder.set(chatId, seq);
    return true;
  }

  // ---- reads ----------------------------------------------------------------

  private apply(seq: number, snap: AppSnapshot, kind: "full" | "turn"): void {
    // The list half and the chat half are ordered apart: an older read of
    // one chat still brings its messages when another chat's read passed it.
    const listFresh = this.order.takeList(seq);
    const active = snap.activeChat && this.takeChat(snap.activeChat.id, seq) ? sessionOf(snap.activeChat.id) : null;
    if (!listFresh && !active) return;
    if (listFresh) {
      this.host.applyList(snap);
      this.chatHost = { mode: snap.chatHost, chatId: snap.hostChatId };
    }
    if (active && snap.activeProjectRead) this.activeProject = { chatId: chatIdOf(active), capability: snap.activeChatCapability, folderStatus: snap.activeChatFolderStatus };
    const patch: Partial<ConversationState> = listFresh
      ? {
          askingSessionIds: snap.chatsAsking.length ? Object.freeze(snap.chatsAsking.map(sessionOf)) : NONE,
          buildingSessionIds: snap.chatsBuilding.length ? Object.freeze(snap.chatsBuilding.map(sessionOf)) : NONE,
          chatsOnAsk: snap.chatsOnAsk.length ? Object.freeze(snap.chatsOnAsk) : NONE,
          runningAgents: Object.fromEntries(Object.entries(snap.chatsRunningAgents).map(([k, n]) => [sessionOf(k), n])),
          askingAgents: Object.fromEntries(Object.entries(snap.chatsAskingAgents).map(([k, n]) => [sessionOf(k), n])),
          agentMarks: Object.fromEntries([...snap.agentMarks].map(([k, m]) => [sessionOf(k), m])),
        }
      : {};
    if (active) {
      const old = this.s.messages[active] ?? [];
      const messages = kind === "full" && snap.activeProjectRead ? snap.messages : mergeMessages(old, snap.messages);
      if (messages !== old) patch.messages = { ...this.s.messages, [active]: messages };
      const live = snap.activeChatLiveOperationId;
      patch.liveOperations = live ? { ...this.s.liveOperations, [active]: live } : without(this.s.liveOperations, active);
      if (snap.activeChatUnbuilt !== null) this.unbuilt.set(active, snap.activeChatUnbuilt);
      if (snap.activeProjectRead) {
        const facts = { folderStatus: snap.activeChatFolderStatus, setAsideImports: snap.activeChatSetAside.filter((e) => e.kind === "asset_import").length };
        const was = this.s.projectFacts[active];
        if (!was || was.folderStatus !== facts.folderStatus || was.setAsideImports !== facts.setAsideImports) patch.projectFacts = { ...this.s.projectFacts, [active]: facts };
      }
      const opt = this.s.optimistic[active];
      const arrived = opt ? messages.find((m) => m.role === "user" && !opt.before.includes(m.id) && m.content === opt.message && m.createdAtMs >= opt.at - 5000) : undefined;
      if (opt && arrived) {
        patch.optimistic = without(this.s.optimistic, active);
        if (opt.text !== arrived.content) patch.displayTexts = { ...this.s.displayTexts, [active]: { ...this.s.displayTexts[active], [arrived.id]: opt.text } };
      }
    }
    this.set(patch);
    if (listFresh) this.takeStoredFailures(snap);
    if (active && snap.activeChatLiveOperationId) this.maybeFollow(active);
    if (listFresh) this.watchQuestions();
  }

  async readFull(chatId: string): Promise<void> {
    const seq = this.order.begin();
    const snap = normalizeAppSnapshot(await this.host.sync.invoke("app_snapshot", { chatId }));
    if (snap.activeChat) this.readWhole.add(snap.activeChat.id);
    this.apply(seq, snap, "full");
  }

  // Only the messages after the last user message travel.
  async refreshDuringTurn(chatId: string): Promise<void> {
    const sessionId = sessionOf(chatId);
    const after = messagesAfterOf(this.s.messages[sessionId] ?? []);
    if (!this.readWhole.has(chatId) || !after) return this.readFull(chatId);
    const seq = this.order.begin();
    const snap = normalizeAppSnapshot(await this.host.sync.invoke("app_snapshot", { chatId, chatsOnly: true, messagesAfter: after }));
    if (snap.activeChat?.id !== chatId) return this.readFull(chatId);
    this.apply(seq, snap, "turn");
  }

  async select(sessionId: string | null): Promise<void> {
    this.publishCards();
    if (sessionId === null) return;
    this.mark("failedSessionIds", sessionId, false);
    this.mark("unreadSessionIds", sessionId, false);
    this.set({ chatReadFailures: without(this.s.chatReadFailures, sessionId) });
    try {
      await this.readFull(chatIdOf(sessionId));
    } catch (e) {
      this.set({ chatReadFailures: { ...this.s.chatReadFailures, [sessionId]: errorText(e) } });
      throw e;
    }
  }

  refresh(sessionId: string): Promise<void> {
    return this.readFull(chatIdOf(sessionId));
  }

  // The chat shown beside the active one (null: none). Its marks clear and
  // its messages load; a turn running there is followed by one turn read.
  async showBeside(sessionId: string | null): Promise<void> {
    this.set({ besideSessionId: sessionId });
    this.publishCards();
    if (sessionId === null) return;
    this.mark("failedSessionIds", sessionId, false);
    this.mark("unreadSessionIds", sessionId, false);
    this.set({ chatReadFailures: without(this.s.chatReadFailures, sessionId) });
    const chatId = chatIdOf(sessionId);
    const seq = this.order.begin();
    try {
      const list = readChatMessages(await this.host.sync.invoke("chat_messages", { chatId }), chatId);
      if (this.takeChat(chatId, seq)) this.set({ messages: { ...this.s.messages, [sessionId]: list } });
    } catch (e) {
      this.set({ chatReadFailures: { ...this.s.chatReadFailures, [sessionId]: errorText(e) } });
      throw e;
    }
    if (this.client.isBound(chatId) || this.following.has(sessionId)) return;
    const live = await this.host.sync.invoke("live_turn_chat_ids").catch(() => null);
    if (Array.isArray(live) && live.includes(chatId) && this.s.besideSessionId === sessionId) await this.readFull(chatId);
  }

  // "desktop:turn_streamed": wakes the chat's poll loop; for a chat on screen
  // without a bound turn, one read 300 ms later (one pending at a time).
  noteStreamed(chatId: unknown): void {
    if (typeof chatId !== "string" || this.disposed) return;
    if (this.client.noteStreamed(chatId)) return;
    const sessionId = sessionOf(chatId);
    if (!this.onScreen(sessionId)) {
      // A chat off screen: the list is read again so its row shows it
      // working or asking without waiting for the next list read. A chat on
      // screen needs no list read: its own read brings the list too.
      this.refreshListSoon();
      return;
    }
    if (this.client.isBound(chatId) || this.streamedReads.has(chatId)) return;
    this.streamedReads.add(chatId);
    this.host.after(STREAMED_READ_DELAY_MS, () => {
      this.streamedReads.delete(chatId);
      void this.refreshDuringTurn(chatId).catch(() => {});
    });
  }

  // One list read in flight and at least 300 ms after a push; pushes
  // meanwhile are folded into one more read.
  private refreshListSoon(): void {
    if (this.disposed) return;
    if (this.listRead === "reading") this.listRead = "again";
    if (this.listRead !== "idle") return;
    this.listRead = "armed";
    this.host.after(STREAMED_READ_DELAY_MS, () => void this.readListNow());
  }

  private async readListNow(): Promise<void> {
    this.listRead = "reading";
    try {
      await this.refreshChats();
    } catch {
      // The rows keep what they showed; a running chat is still watched.
      if (Object.keys(this.s.liveElsewhere).length) this.watchLive();
    }
    // Set to "again" by a push while the read ran.
    const again = (this.listRead as string) === "again";
    this.listRead = "idle";
    if (again) this.refreshListSoon();
  }

  // The chat list with every chat's asking and agent marks (the active
  // chat's messages are not asked for), and which chats run a turn.
  async refreshChats(): Promise<void> {
    const active = this.host.activeSessionId();
    const seq = this.order.begin();
    const [answer, live] = await Promise.all([this.host.sync.invoke("app_snapshot", { chatId: active ? chatIdOf(active) : null, chatsOnly: true }), this.liveTurnSessionIds()]);
    this.apply(seq, normalizeAppSnapshot(answer), "turn");
    this.noteLive(live);
  }

  // The sessions of `live_turn_chat_ids`; null when the read fails.
  async liveTurnSessionIds(): Promise<string[] | null> {
    try {
      const answer = await this.host.sync.invoke("live_turn_chat_ids");
      return Array.isArray(answer) ? answer.filter((x): x is string => typeof x === "string").map(sessionOf) : null;
    } catch {
      return null;
    }
  }

  // Chats running a turn this page does not drive. One that ends while off
  // screen becomes unread. While any runs, the cheap live read is asked
  // every 1500 ms and the list read again when the set changes; while none
  // runs nothing is asked.
  private noteLive(live: readonly string[] | null): void {
    if (live === null || this.disposed) return;
    const was = this.s.liveElsewhere;
    const now = this.host.timers.now();
    const next: Record<string, number> = {};
    for (const s of live) if (!this.isSending(s)) next[s] = was[s] ?? now;
    for (const s of Object.keys(was)) if (!(s in next) && !this.isSending(s) && !this.onScreen(s)) this.mark("unreadSessionIds", s, true);
    const same = Object.keys(was).length === Object.keys(next).length && Object.keys(next).every((s) => s in was);
    if (!same) this.set({ liveElsewhere: Object.keys(next).length ? next : {} });
    if (Object.keys(next).length) this.watchLive();
  }

  private watchLive(): void {
    if (this.liveWatching || this.disposed) return;
    this.liveWatching = true;
    this.host.after(LIVE_WATCH_MS, () => void this.liveTick());
  }

  private async liveTick(): Promise<void> {
    this.liveWatching = false;
    const known = Object.keys(this.s.liveElsewhere);
    if (!known.length || this.disposed) return;
    const live = await this.liveTurnSessionIds();
    if (this.disposed) return;
    const now = live?.filter((s) => !this.isSending(s)) ?? null;
    if (now !== null && (now.length !== known.length || now.some((s) => !known.includes(s)))) this.refreshListSoon();
    else this.watchLive();
  }

  // The row menu's "Mark as read" / "Mark as unread".
  setChatUnread(sessionId: string, unread: boolean): void {
    this.mark("unreadSessionIds", sessionId, unread);
  }

  // How a chat was opened, for the product's own counts.
  noteChatOpened(sessionId: string, from: "notice" | "notification" | "list" | "sidebar"): void {
    this.report("desktop.chat_opened", { chatId: chatIdOf(sessionId), from });
  }

  private maybeFollow(sessionId: string): void {
    const chatId = chatIdOf(sessionId);
    if (this.client.isBound(chatId) || this.following.has(sessionId) || this.launchReads.has(sessionId)) return;
    const op = this.s.liveOperations[sessionId];
    if (!op) return;
    this.following.add(sessionId);
    this.mark("sendingSessionIds", sessionId, true);
    this.set({ turnFailures: without(this.s.turnFailures, sessionId) });
    void this.client
      .follow(chatId, () => this.s.liveOperations[sessionId] === op && !this.disposed)
      .finally(() => {
        this.following.delete(sessionId);
        if (!this.client.isBound(chatId)) this.mark("sendingSessionIds", sessionId, false);
        // Only the dock that hosts the chat adopts the turn's result; the
        // window takes its cards from the chat read.
        if (this.host.host === "dock" && this.host.editorChatId?.() === chatId) void this.adoptResult(sessionId, op);
      });
  }

  private pause(ms: number): Promise<void> {
    return new Promise((resolve) => this.host.after(ms, resolve));
  }

  // The stored result of a turn the dock followed: asked up to 20 times,
  // 250 ms apart, until it answers for that operation; each operation once.
  private async adoptResult(sessionId: string, operationId: string): Promise<void> {
    if (this.adopted.has(operationId)) return;
    this.adopted.add(operationId);
    const chatId = chatIdOf(sessionId);
    for (let i = 0; i < RESULT_READS; i++) {
      if (i) await this.pause(RESULT_READ_SPACING_MS);
      if (this.disposed) return;
      const stored = readStoredTurnResult(await this.host.sync.invoke("read_turn_result", { chatId }).catch(() => null));
      if (stored?.operationId !== operationId) continue;
      if (stored.result) this.applyResult(sessionId, stored.result);
      else if (stored.failure) {
        this.set({ turnFailures: { ...this.s.turnFailures, [sessionId]: { code: stored.failure.code, sent: { text: stored.failure.message, attachmentPaths: [], assetReferences: [], at: null }, operationId } } });
        if (!this.onScreen(sessionId)) this.mark("failedSessionIds", sessionId, true);
      }
      return;
    }
  }

  // ---- cards ----------------------------------------------------------------------

  private cardsFor(sessionId: string): ChatCards {
    return this.chatCards.get(sessionId) ?? NO_CARDS;
  }

  // Puts the cards of the active and beside chats into the state.
  publishCards(): void {
    const active = this.host.activeSessionId();
    const beside = this.s.besideSessionId;
    const a = active ? this.cardsFor(active) : NO_CARDS;
    const b = beside && beside !== active ? this.cardsFor(beside) : null;
    const c = this.s;
    if (
      c.nextStepsCard === a.nextStepsCard &&
      c.launchStep === a.launchStep &&
      c.briefCard === a.briefCard &&
      c.buildReady === a.buildReady &&
      c.directorNotice === a.directorNotice &&
      c.motionCaptureOffer === a.motionCaptureOffer &&
      c.launchHeard === a.launchHeard &&
      c.besideCards === b
    )
      return;
    this.set({ ...a, besideCards: b });
  }

  private setCards(sessionId: string, patch: Partial<ChatCards>): void {
    const next = { ...this.cardsFor(sessionId), ...patch };
    if (Object.values(next).every((v) => v === null)) this.chatCards.delete(sessionId);
    else this.chatCards.set(sessionId, Object.freeze(next));
    this.publishCards();
  }

  // A motion-capture offer for the chat it names (its card and filming
  // come with the motion-capture screen); a malformed one is dropped.
  noteMotionCaptureOffer(payload: unknown): void {
    const offer = readMotionCaptureOffer(payload);
    if (offer && offer.chatId.startsWith("chat_")) this.setCards(sessionOf(offer.chatId), { motionCaptureOffer: offer });
  }

  dismissMotionCaptureOffer(sessionId: string): void {
    this.setCards(sessionId, { motionCaptureOffer: null });
  }

  dismissNextSteps(sessionId: string): void {
    this.setCards(sessionId, { nextStepsCard: null });
  }

  dismissLaunchStep(sessionId: string): void {
    this.setCards(sessionId, { launchStep: null });
  }

  // The user answered the brief (changed it or built without it): it does not come back.
  dismissBrief(sessionId: string): void {
    const card = this.cardsFor(sessionId).briefCard;
    if (card?.brief) this.seenBriefs.add(briefKey(card.brief));
    this.briefChecks.delete(sessionId);
    this.setCards(sessionId, { briefCard: null });
  }

  // Go: the brief leaves the card and is handed to the caller, which writes
  // GAME-BRIEF.md and sends the Go turn.
  approveBrief(sessionId: string): Brief | null {
    const brief = this.cardsFor(sessionId).briefCard?.brief ?? null;
    this.dismissBrief(sessionId);
    return brief;
  }

  // Play pressed before anything is built while a brief waits: the card points at Go.
  pointAtGo(sessionId: string): boolean {
    const card = this.cardsFor(sessionId).briefCard;
    if (!card) return false;
    this.setCards(sessionId, { briefCard: { ...card, goPointed: true } });
    return true;
  }

  // The screen says whether it drew the brief card: true, or its reason why not.
  noteBriefDrawn(sessionId: string, drawn: true | string): void {
    const check = this.briefChecks.get(sessionId);
    if (check) check.drawn = drawn === true ? "drawn" : drawn;
  }

  private checkBriefDrawn(sessionId: string, card: BriefCard): void {
    this.briefChecks.set(sessionId, { brief: card, drawn: null });
    this.host.after(BRIEF_DRAWN_CHECK_MS, () => {
      const check = this.briefChecks.get(sessionId);
      if (!check || check.brief !== card) return;
      this.briefChecks.delete(sessionId);
      if (check.drawn === "drawn" || this.cardsFor(sessionId).briefCard !== card) return;
      const reason = check.drawn ?? (this.onScreen(sessionId) ? "not_drawn" : "chat_not_shown");
      this.report("desktop.brief_card_missing", { reason, host: this.host.host === "dock" ? "dock" : "window" });
    });
  }

  // The build-ready card after Play: pressed, then played once it ran.
  noteBuildPlayed(sessionId: string, id: number, played: boolean): void {
    const card = this.cardsFor(sessionId).buildReady;
    if (card?.id === id) this.setCards(sessionId, { buildReady: { ...card, pressed: true, played: card.played || played } });
  }

  // The change-reach notice goes once no preview refresh waits and the game stopped.
  previewChanged(sessionId: string): void {
    const chatId = chatIdOf(sessionId);
    if (this.cardsFor(sessionId).directorNotice && !this.host.previewRefreshPending?.(chatId) && !this.host.gameRunning?.(chatId)) this.setCards(sessionId, { directorNotice: null });
  }

  private clearCards(sessionId: string): void {
    this.briefChecks.delete(sessionId);
    this.setCards(sessionId, { directorNotice: null, nextStepsCard: null, launchStep: null, briefCard: null, buildReady: null, launchHeard: null });
  }

  private applyResult(sessionId: string, result: TurnResult): void {
    const chatId = chatIdOf(sessionId);
    const active = this.host.activeSessionId() === sessionId;
    const prev = this.cardsFor(sessionId);
    const { cards, brief } = cardsAfterResult(prev, result, {
      sessionId,
      nextId: this.nextCardId,
      unbuilt: this.unbuilt.get(sessionId) === true,
      asking: this.s.askingSessionIds.includes(sessionId),
      seenBriefs: this.seenBriefs,
      autoOpen: (this.host.autoOpenBuilds?.() ?? false) && active && !this.typing.has(sessionId),
      gameRunning: this.host.gameRunning?.(chatId) ?? false,
    });
    if (cards.buildReady !== prev.buildReady) this.nextCardId++;
    if (brief) this.seenBriefs.add(briefKey(brief));
    this.setCards(sessionId, cards);
    if (cards.briefCard && cards.briefCard !== prev.briefCard) this.checkBriefDrawn(sessionId, cards.briefCard);
  }

  // ---- what the editor's game bar offers as "Next" ---------------------------------

  private tellGameNext(): void {
    const chatId = this.host.editorChatId?.() ?? null;
    if (!chatId) return;
    if (!this.host.gameRunning?.(chatId)) {
      this.lastGameNext = null;
      return;
    }
    const sessionId = sessionOf(chatId);
    const offer = gameNextOffer(chatId, this.cardsFor(sessionId), this.unbuilt.get(sessionId) === true, this.s.sendingSessionIds.includes(sessionId), this.host.afterPlay?.() ?? false);
    if (sameGameNext(this.lastGameNext, offer)) return;
    this.lastGameNext = offer;
    void this.host.sync.invoke("show_game_next", offer).catch(() => {});
  }

  // ---- what the screens tell the controller ----------------------------------------

  // The transcript shows (or stopped showing) a question card for the chat.
  noteAskWaiting(sessionId: string, waiting: boolean, agent: string | null, question: string): void {
    if (waiting) this.askShown.set(sessionId, { agent, question });
    else this.askShown.delete(sessionId);
  }

  // Whether the user is typing in the chat's composer (a build then does not open itself).
  noteComposerDraft(sessionId: string, hasDraft: boolean): void {
    if (hasDraft) this.typing.add(sessionId);
    else this.typing.delete(sessionId);
  }

  // Every 2 s while the page shows: the active chat waits on a question the
  // transcript has not shown. At the third miss in a row the product hears of
  // it once per chat and operation, a live turn is followed and the chat read.
  private watchQuestions(): void {
    if (this.questionWatch.armed || this.disposed) return;
    const active = this.host.activeSessionId();
    if (!active || !this.s.askingSessionIds.includes(active)) return;
    this.questionWatch.armed = true;
    this.host.after(QUESTION_WATCH_MS, () => this.questionTick());
  }

  private questionTick(): void {
    this.questionWatch.armed = false;
    const active = this.host.activeSessionId();
    if (!active || !this.s.askingSessionIds.includes(active)) {
      this.questionWatch.misses = 0;
      return;
    }
    if (this.questionWatch.session !== active) this.questionWatch = { armed: false, misses: 0, session: active };
    if ((this.host.visible?.() ?? true) && !this.askShown.has(active)) {
      this.questionWatch.misses++;
      if (this.questionWatch.misses >= QUESTION_WATCH_MISSES) {
        this.questionWatch.misses = 0;
        const chatId = chatIdOf(active);
        const op = this.s.liveOperations[active] ?? this.client.boundOperation(chatId) ?? "";
        const key = `${active}|${op}`;
        const following = this.following.has(active) || this.client.isBound(chatId);
        if (!this.questionMissReported.has(key)) {
          this.questionMissReported.add(key);
          this.report("desktop.question_card_missing", { following, host: this.host.host === "dock" ? "dock" : "window" });
        }
        if (!following) this.maybeFollow(active);
        void this.readFull(chatId).catch(() => {});
      }
    } else this.questionWatch.misses = 0;
    this.watchQuestions();
  }

  // ---- stored failures --------------------------------------------------------

  private dismissed(): string[] {
    const v = storageJson(DISMISSED_FAILURES_KEY);
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  }

  // Every chat-list read brings the stored failures of the chats.
  noteListRead(snap: AppSnapshot): void {
    this.takeStoredFailures(snap);
    this.publishCards();
  }

  private takeStoredFailures(snap: AppSnapshot): void {
    if (!snap.chatTurnFailures.length) return;
    const dismissed = new Set(this.dismissed());
    let cards = this.s.turnFailures;
    for (const f of snap.chatTurnFailures) {
      if (this.seenFailures.has(f.operationId)) continue;
      this.seenFailures.add(f.operationId);
      const sessionId = sessionOf(f.chatId);
      if (dismissed.has(f.operationId) || this.isSending(sessionId) || cards[sessionId]) continue;
      const at = Date.parse(f.failedAt);
      cards = { ...cards, [sessionId]: { code: f.code, sent: { text: f.text, attachmentPaths: [], assetReferences: [], at: Number.isFinite(at) ? at : null }, operationId: f.operationId } };
      if (!this.onScreen(sessionId)) this.mark("failedSessionIds", sessionId, true);
    }
    if (cards !== this.s.turnFailures) this.set({ turnFailures: cards });
  }

  dismissTurnFailure(sessionId: string): void {
    const card = this.s.turnFailures[sessionId];
    if (card?.operationId) storageSet(DISMISSED_FAILURES_KEY, JSON.stringify([...this.dismissed().filter((x) => x !== card.operationId), card.operationId].slice(-DISMISSED_FAILURES_KEPT)));
    this.set({ turnFailures: without(this.s.turnFailures, sessionId) });
    this.mark("failedSessionIds", sessionId, false);
  }

  // ---- sending ----------------------------------------------------------------

  private sameGen(sessionId: string, gen: number): boolean {
    const now = this.gens.get(sessionId) ?? 0;
    return now === gen || (now === gen + 1 && this.cancels.has(sessionId));
  }

  async send(sessionId: string, text: string, attachmentPaths: string[] = [], assetReferences: unknown[] = [], options: SendOptions = {}): Promise<TurnResult> {
    if (this.launchReads.has(sessionId)) throw new CommandError("send_director_message", SEND_ALREADY_STARTING);
    const chatId = chatIdOf(sessionId);
    const chat = this.chatOf(sessionId);
    let launch: unknown = null;
    if (options.launchBlock !== false && chat?.folderPath) {
      this.launchReads.add(sessionId);
      this.mark("sendingSessionIds", sessionId, true);
      try {
        const read = this.host.readLaunchBlock ? this.host.readLaunchBlock(chat.folderPath) : Promise.resolve(null);
        // Stop ends the read at once.
        const stopped = new Promise<null>((resolve) => this.endRead.set(sessionId, () => resolve(null)));
        launch = await Promise.race([within(this.host.timers, read, LAUNCH_BLOCK_READ_MS, null).catch(() => null), stopped]);
      } finally {
        this.launchReads.delete(sessionId);
        this.endRead.delete(sessionId);
      }
      if (this.stoppedInRead.delete(sessionId)) {
        this.mark("sendingSessionIds", sessionId, false);
        throw new SendStoppedBeforeTurnError();
      }
    }
    const gen = (this.gens.get(sessionId) ?? 0) + 1;
    this.gens.set(sessionId, gen);
    const startedAt = this.host.timers.now();
    const shownText = options.shown ?? text;
    const before = (this.s.messages[sessionId] ?? []).filter((m) => m.role === "user").map((m) => m.id);
    this.set({
      sendingSessionIds: withId(this.s.sendingSessionIds, sessionId, true),
      failedSessionIds: withId(this.s.failedSessionIds, sessionId, false),
      unreadSessionIds: withId(this.s.unreadSessionIds, sessionId, false),
      turnFailures: without(this.s.turnFailures, sessionId),
      turnStartedAt: { ...this.s.turnStartedAt, [sessionId]: startedAt },
      optimistic: { ...this.s.optimistic, [sessionId]: { id: `local-optimistic:${sessionId}:${startedAt}:${++this.nonce}`, text: shownText, message: text, at: startedAt, before } },
      error: null,
    });
    this.clearCards(sessionId);
    const firstBuild = this.unbuilt.get(sessionId) === true;
    const sent: SentMessage = { text, attachmentPaths, assetReferences, at: startedAt };
    // A fresh install's first message: updates wait until its turn ends.
    markFirstMessage("sent", startedAt);
    try {
      const result = await this.client.send({
        chatId,
        message: text,
        attachments: attachmentPaths,
        assetReferences,
        gameDevNotes: choice(GAME_DEV_NOTES_KEY, false),
        buildTips: choice(BUILD_TIPS_KEY, true),
        turnKind: options.turnKind ?? (options.go ? "go" : options.video ? "video" : undefined),
        conceptSheetPressed: options.conceptSheet ? true : undefined,
        compactFirst: options.compactFirst ? true : undefined,
        launch: launch ?? undefined,
        shown: options.shown,
      });
      this.succeeded(sessionId, gen, result, options);
      return result;
    } catch (e) {
      throw this.failed(sessionId, gen, e, sent, firstBuild, options);
    } finally {
      markFirstMessage("turnEnded", this.host.timers.now());
      if (this.sameGen(sessionId, gen)) {
        if (this.cancels.has(sessionId)) this.endedDuringCancel.add(sessionId);
        this.set({ sendingSessionIds: withId(this.s.sendingSessionIds, sessionId, false), turnStartedAt: without(this.s.turnStartedAt, sessionId) });
        if (!this.cancels.has(sessionId)) void this.refreshAfter(sessionId, TERMINAL_REFRESH_FAILED);
      }
    }
  }

  // The window leaves a chat's cards to the editor dock that shows it.
  private dockShowsCards(sessionId: string): boolean {
    return this.host.host !== "dock" && this.chatHost.mode === "dock" && this.chatHost.chatId === chatIdOf(sessionId);
  }

  private succeeded(sessionId: string, gen: number, result: TurnResult, options: SendOptions): void {
    const endedWith = result.playWhenDone ? "ready" : result.brief ? "plan" : "reply";
    void this.host.sync.invoke("note_turn_ended", { endedWith }).catch(() => {});
    if (storageGet(FIRST_TURN_KEY) === null) storageSet(FIRST_TURN_KEY, "answered");
    if (!this.dockShowsCards(sessionId)) this.applyResult(sessionId, result);
    if (!this.onScreen(sessionId)) this.mark("unreadSessionIds", sessionId, true);
    this.settled({ sessionId, endedWith, onScreen: this.onScreen(sessionId), reply: result.assistantText, built: result.playWhenDone !== null || result.nextSteps !== null, failureCode: null });
    const mayRepair = this.gens.get(sessionId) === gen && !this.cancels.has(sessionId);
    // A repair's own outcome never starts another repair, so they cannot chain.
    const asking = this.s.askingSessionIds.includes(sessionId);
    if (mayRepair && !options.repair && !this.repairing.has(sessionId) && result.projectFindingsAdded) {
      this.repairing.add(sessionId);
      this.host.after(0, () => void this.repairAfterTurn(sessionId).finally(() => this.repairing.delete(sessionId)));
      return;
    }
    if (mayRepair && !options.repair && !this.repairing.has(sessionId) && result.scriptsUnloadable.length && !asking && !result.brief) {
      this.repairing.add(sessionId);
      this.host.after(0, () => {
        void this.send(sessionId, scriptsRepairText(result.scriptsUnloadable), [], [], { shown: TEXT.director.sending.scriptsShown, repair: true, launchBlock: false })
          .catch(() => {})
          .finally(() => this.repairing.delete(sessionId));
      });
      return;
    }
    if (options.go && !options.goContinuation && endedWith === "reply" && !result.nextSteps && !asking && mayRepair) {
      this.report("desktop.go_turn_ended_in_words", { replyChars: result.assistantText.length, continued: true });
      this.host.after(0, () => {
        void this.send(sessionId, TEXT.director.sending.goContinuation, [], [], { go: true, goContinuation: true, shown: TEXT.director.sending.goContinuationShown }).catch(() => {});
      });
    }
  }

  private failed(sessionId: string, gen: number, e: unknown, sent: SentMessage, firstBuild: boolean, options: SendOptions): unknown {
    const chatId = chatIdOf(sessionId);
    const text = errorText(e);
    const cls = classifyLocalDirectorFailure(text);
    const cancelRunning = this.cancels.has(sessionId);
    const busy = localDirectorProjectBusyChatId(text);
    if (!cls.durableUserMessage) this.set({ optimistic: without(this.s.optimistic, sessionId) });
    // A repair's busy project is waited out by the repair itself.
    if (busy && options.repair) {
      this.set({ optimistic: without(this.s.optimistic, sessionId) });
      return e;
    }
    if (busy && busy !== chatId && !cancelRunning) {
      this.park(sessionId, { text: sent.text, attachmentPaths: sent.attachmentPaths, assetReferences: sent.assetReferences, busyChatId: busy });
      this.set({ optimistic: without(this.s.optimistic, sessionId) });
      this.host.after(0, () => void this.readFull(chatId).catch(() => {}));
      return new SendParkedError(busy);
    }
    // A browser tab that lost its session: the turn may still run in the
    // program, so the chat is read again once the session is back.
    if (this.host.host === "browser" && text.startsWith("bridge_disconnected") && !cancelRunning) {
      this.set({ optimistic: without(this.s.optimistic, sessionId) });
      this.host.onReconnect?.(() => void this.readFull(chatId).catch(() => {}));
      return new SendRetryingError();
    }
    if (
      !cls.cancelled &&
      cls.code !== "local_director_turn_interrupted" &&
      !cancelRunning &&
      this.gens.get(sessionId) === gen &&
      !this.client.streamed(chatId) &&
      firstBuild &&
      !options.retry &&
      storageGet(FIRST_TURN_KEY) === null
    ) {
      storageSet(FIRST_TURN_KEY, "retried");
      this.report("desktop.director_turn_retried", { automatic: true, code: cls.code, assetReferenceCount: sent.assetReferences.length, attachmentCount: sent.attachmentPaths.length });
      this.set({ optimistic: without(this.s.optimistic, sessionId) });
      this.host.after(FIRST_TURN_RETRY_MS, () => {
        void this.send(sessionId, sent.text, sent.attachmentPaths, sent.assetReferences, { ...options, retry: true, shown: cls.durableUserMessage ? TEXT.director.sending.retrying : options.shown }).catch(() => {});
      });
      return new SendRetryingError();
    }
    this.mark("failedSessionIds", sessionId, true);
    if (this.sameGen(sessionId, gen)) this.set({ turnFailures: { ...this.s.turnFailures, [sessionId]: { code: text, sent } } });
    if (!cancelRunning) {
      void this.host.sync.invoke("note_turn_ended", { endedWith: "failed" }).catch(() => {});
      this.settled({ sessionId, endedWith: "failed", onScreen: this.onScreen(sessionId), reply: "", built: false, failureCode: cls.code });
    }
    this.set({ error: text });
    return e;
  }

  // After a settled turn or a cancel: the chat is read again and, when it is
  // the active chat of a staged project whose folder is fine, the project is
  // reconciled. Both together within 90 s; a dropped bridge gets one more try.
  // The error is published under `prefix` (a missing chat is not an error here).
  async refreshAfter(sessionId: string, prefix: string): Promise<void> {
    const chatId = chatIdOf(sessionId);
    const attempt = async (again: boolean): Promise<void> => {
      let phase: "refresh" | "reconcile" = "refresh";
      const work = (async () => {
        await this.readFull(chatId);
        const p = this.activeProject;
        if (this.host.activeSessionId() !== sessionId || p?.chatId !== chatId || p.capability !== "stage" || p.folderStatus !== "ok") return;
        phase = "reconcile";
        await this.host.sync.invoke("reconcile_project", { chatId });
      })();
      const late = {};
      if ((await within(this.host.timers, work, POST_TURN_REFRESH_BOUND_MS, late)) === late) throw new Error(`${again ? "bridge_disconnected:" : ""}timeout:${phase}`);
    };
    let error: string | null = null;
    try {
      await attempt(false);
    } catch (e) {
      error = errorText(e);
      if (error.startsWith("bridge_disconnected")) {
        try {
          await attempt(true);
          error = null;
        } catch (e2) {
          error = errorText(e2);
        }
      }
    }
    if (error === null || this.disposed || publicFailureCodeOf(error) === "chat_not_found") return;
    const text = `${prefix}:${error}`;
    this.set({ error: text });
    this.report("desktop.action_failed", actionFailedReport("refresh_project", text));
  }

  // The check's findings sent back as a repair turn (developer setting
  // `fixAfterTurn`, on unless it reads off). A busy project is tried again
  // after 5 s, 30 s and 120 s, each wait lasting while the chat is sending.
  private async repairAfterTurn(sessionId: string): Promise<void> {
    const settings = await this.host.sync.invoke("developer_settings").then(readDeveloperSettings).catch(() => null);
    const folder = this.chatOf(sessionId)?.folderPath;
    if (settings?.fixAfterTurn === false || !folder || this.disposed) return;
    let findings: string[];
    try {
      const check = readFolderCheck(await this.host.sync.invoke("scan_folder", { folderPath: folder }));
      findings = check.findings.filter((f) => f.severity === "inspect_only" || f.severity === "blocking").map((f) => (f.detail ? `${f.title}: ${f.detail}` : f.title));
    } catch {
      return;
    }
    if (!findings.length) return;
    const text = findingsRepairText(findings);
    for (let attempt = 0; attempt <= REPAIR_WAITS_MS.length; attempt++) {
      if (attempt > 0) {
        await this.pause(REPAIR_WAITS_MS[attempt - 1]);
        while (this.isSending(sessionId) && !this.disposed) await this.pause(REPAIR_FREE_CHECK_MS);
      }
      if (this.disposed) return;
      try {
        await this.send(sessionId, text, [], [], { repair: true, launchBlock: false });
        return;
      } catch (e) {
        if (localDirectorProjectBusyChatId(errorText(e)) === null) return;
      }
    }
  }

  // ---- cancelling -------------------------------------------------------------

  // Stop from outside the chat screen (notices, other tools): a failure is
  // published, not thrown.
  stopChatTurn(sessionId: string): Promise<void> {
    return this.abortSend(sessionId).catch((e: unknown) => this.set({ error: errorText(e) }));
  }

  abortSend(sessionId: string): Promise<void> {
    if (this.launchReads.has(sessionId)) {
      this.stoppedInRead.add(sessionId);
      this.mark("sendingSessionIds", sessionId, false);
      this.endRead.get(sessionId)?.();
      return Promise.resolve();
    }
    const running = this.cancels.get(sessionId);
    if (running && running.gen === this.gens.get(sessionId)) return running.attempt;
    if (!this.isSending(sessionId)) return Promise.resolve();
    return this.cancelNow(sessionId);
  }

  stopAgain(sessionId: string): Promise<void> {
    if (this.s.cancellingSessionIds.includes(sessionId)) return this.client.cancel(chatIdOf(sessionId)).then(() => {}, (e: unknown) => this.set({ error: errorText(e) }));
    return this.abortSend(sessionId);
  }

  private cancelNow(sessionId: string): Promise<void> {
    const chatId = chatIdOf(sessionId);
    const gen = (this.gens.get(sessionId) ?? 0) + 1;
    this.gens.set(sessionId, gen);
    this.endedDuringCancel.delete(sessionId);
    this.set({ cancellingSessionIds: withId(this.s.cancellingSessionIds, sessionId, true), cancelPressedAt: { ...this.s.cancelPressedAt, [sessionId]: this.host.timers.now() } });
    const attempt = (async () => {
      try {
        const answer = await this.client.cancel(chatId);
        if (this.gens.get(sessionId) !== gen) return;
        const ended = this.endedDuringCancel.has(sessionId);
        this.set({ sendingSessionIds: withId(this.s.sendingSessionIds, sessionId, false), cancellingSessionIds: withId(this.s.cancellingSessionIds, sessionId, false) });
        if (answer !== null && !ended) this.set({ turnFailures: { ...this.s.turnFailures, [sessionId]: { code: "local_director_cancelled", sent: null } } });
        await this.refreshAfter(sessionId, CANCEL_REFRESH_FAILED);
      } catch (e) {
        const ended = this.endedDuringCancel.has(sessionId);
        if (!ended && this.gens.get(sessionId) === gen) this.gens.set(sessionId, gen - 1);
        this.set({ cancellingSessionIds: withId(this.s.cancellingSessionIds, sessionId, false), error: errorText(e) });
        if (!ended) throw e;
      } finally {
        this.endedDuringCancel.delete(sessionId);
        this.set({ cancelPressedAt: without(this.s.cancelPressedAt, sessionId) });
        if (this.cancels.get(sessionId)?.gen === gen) this.cancels.delete(sessionId);
      }
    })();
    this.cancels.set(sessionId, { gen, attempt });
    return attempt;
  }

  // ---- answers and turn messages -------------------------------------------------

  answerAsk(sessionId: string, answers: Record<string, string>, requestId: string | number | null): Promise<void> {
    return this.client.answer(chatIdOf(sessionId), answers, requestId);
  }

  async answerPeekedAsk(operationId: string, answers: Record<string, string>, requestId: string | number | null): Promise<void> {
    if (!isOperationId(operationId)) throw new CommandError("answer_director_ask", "director_operation_id_invalid");
    await this.host.sync.invoke("answer_director_ask", { operationId, answers, requestId });
  }

  sendIntoTurn(sessionId: string, queuedId: string, text: string): Promise<unknown> {
    return this.host.sync.invoke("message_director_subagent", { chatId: chatIdOf(sessionId), callId: `turn.${queuedId}`, text });
  }

  messageSubagent(sessionId: string, callId: string, text: string): Promise<unknown> {
    return this.host.sync.invoke("message_director_subagent", { chatId: chatIdOf(sessionId), callId, text });
  }

  stopSubagent(sessionId: string, callId: string): Promise<unknown> {
    return this.host.sync.invoke("stop_director_subagent", { chatId: chatIdOf(sessionId), callId });
  }

  // ---- turn mode ----------------------------------------------------------------

  turnModeOf(sessionId: string): TurnMode {
    return this.s.turnModes[sessionId] ?? (this.s.chatsOnAsk.includes(chatIdOf(sessionId)) ? "ask" : "build");
  }

  async setTurnMode(sessionId: string, mode: TurnMode): Promise<void> {
    const had = this.s.turnModes;
    this.set({ turnModes: { ...had, [sessionId]: mode } });
    try {
      await this.host.sync.invoke("set_chat_turn_mode", { chatId: chatIdOf(sessionId), mode });
    } catch (e) {
      this.set({ turnModes: had });
      throw e;
    }
  }

  // ---- parked sends -------------------------------------------------------------

  private storedParked(sessionId: string): ParkedEntry | null {
    const p = readParked(sessionId);
    if (!p) return null;
    const raw = storageJson(`${PARKED_KEY}:${encodeURIComponent(sessionId)}`);
    return { ...p, owner: isRecord(raw) && typeof raw.owner === "string" ? raw.owner : null };
  }

  private writeEntry(sessionId: string, entry: ParkedEntry | null): void {
    if (entry === null) writeParked(sessionId, null);
    else storageSet(`${PARKED_KEY}:${encodeURIComponent(sessionId)}`, JSON.stringify(entry));
  }

  private park(sessionId: string, parked: ParkedSendState): void {
    const entry: ParkedEntry = { ...parked, heartbeatAt: this.host.timers.now(), owner: this.pageId };
    this.parkedEntries.set(sessionId, entry);
    this.writeEntry(sessionId, entry);
    this.set({ parkedSends: { ...this.s.parkedSends, [sessionId]: parked } });
    this.pollParked();
  }

  parkedSend(sessionId: string): ParkedSendState | null {
    return this.s.parkedSends[sessionId] ?? null;
  }

  private dropParked(sessionId: string): void {
    this.parkedEntries.delete(sessionId);
    this.set({ parkedSends: without(this.s.parkedSends, sessionId) });
  }

  // Gives the parked message back (for the composer) and forgets it.
  takeParkedSend(sessionId: string): ParkedSendState | null {
    const p = this.parkedSend(sessionId);
    if (!p) return null;
    this.dropParked(sessionId);
    this.writeEntry(sessionId, null);
    return p;
  }

  cancelParkedSend(sessionId: string): ParkedSendState | null {
    const p = this.takeParkedSend(sessionId);
    if (p) this.report("desktop.send_parked", { resolved: "cancelled" });
    return p;
  }

  // "Send now": stops the turn that holds the project; the poll sends.
  async stopTurnBlockingParkedSend(sessionId: string): Promise<void> {
    const p = this.parkedSend(sessionId);
    if (!p) return;
    // Only a turn this page runs can be stopped from here; a turn of another
    // page is stopped there, and the poll sends once it ends.
    const busy = sessionOf(p.busyChatId);
    if (this.isSending(busy)) await this.abortSend(busy);
  }

  private pollParked(): void {
    if (this.parkedPolling || this.disposed) return;
    this.parkedPolling = true;
    this.host.after(PARKED_SEND_POLL_MS, () => void this.parkedTick());
  }

  private async parkedTick(): Promise<void> {
    this.parkedPolling = false;
    if (this.parkedEntries.size === 0 || this.disposed) return;
    let live: string[] | null;
    try {
      const answer = await this.host.sync.invoke("live_turn_chat_ids");
      live = Array.isArray(answer) ? answer.filter((x): x is string => typeof x === "string") : null;
    } catch {
      live = null;
    }
    for (const [sessionId, entry] of [...this.parkedEntries]) {
      const stored = this.storedParked(sessionId);
      // Another page of this origin claimed it since: it sends, not this one.
      if (!stored || stored.owner !== this.pageId) {
        this.dropParked(sessionId);
        continue;
      }
      if (live === null || live.includes(entry.busyChatId) || this.isSending(sessionId)) {
        const renewed = { ...entry, heartbeatAt: this.host.timers.now() };
        this.parkedEntries.set(sessionId, renewed);
        this.writeEntry(sessionId, renewed);
        continue;
      }
      this.dropParked(sessionId);
      this.writeEntry(sessionId, null);
      this.send(sessionId, entry.text, entry.attachmentPaths, entry.assetReferences).then(
        () => this.report("desktop.send_parked", { resolved: "sent" }),
        (e: unknown) => {
          if (!(e instanceof SendParkedError)) this.report("desktop.send_parked", { resolved: "sent" });
        },
      );
    }
    if (this.parkedEntries.size) this.pollParked();
  }

  // At start: entries of a live page (heartbeat under 10 s) are left alone;
  // under 10 minutes they are claimed and parked here; older ones become
  // drafts.
  reclaimParkedSends(): void {
    const now = this.host.timers.now();
    const prefix = `${PARKED_KEY}:`;
    let keys: string[];
    try {
      keys = Object.keys(window.localStorage).filter((k) => k.startsWith(prefix));
    } catch {
      return;
    }
    let recheck = false;
    for (const key of keys) {
      let sessionId: string;
      try {
        sessionId = decodeURIComponent(key.slice(prefix.length));
      } catch {
        storageRemove(key);
        continue;
      }
      const entry = this.storedParked(sessionId);
      if (!entry) {
        storageRemove(key);
        continue;
      }
      if (this.parkedEntries.has(sessionId)) continue;
      const age = now - entry.heartbeatAt;
      if (age >= 0 && age < PARKED_SEND_LIVE_MS) {
        // Looked at again once that page had time to renew it: a heartbeat
        // that stood still means the page is gone (a reload, a crash).
        recheck = true;
        continue;
      }
      // A heartbeat from the future (the clock went back) is parked here too.
      if (age < PARKED_SEND_RESUME_MS) {
        this.park(sessionId, { text: entry.text, attachmentPaths: entry.attachmentPaths, assetReferences: entry.assetReferences, busyChatId: entry.busyChatId });
      } else {
        writeDraft(sessionId, appendToDraft(readDraft(sessionId), entry.text));
        storageRemove(key);
      }
    }
    if (recheck && !this.reclaimArmed) {
      this.reclaimArmed = true;
      this.host.after(PARKED_SEND_LIVE_MS, () => {
        this.reclaimArmed = false;
        this.reclaimParkedSends();
      });
    }
  }

  // ---- undo, redo, reverts --------------------------------------------------------

  private async thenRead<T>(sessionId: string, run: Promise<T>): Promise<T> {
    const answer = await run;
    await this.readFull(chatIdOf(sessionId)).catch(() => {});
    return answer;
  }

  // Both counts in one read; none known reads as nothing to undo or redo.
  async lastReplyUndoStatus(sessionId: string): Promise<{ changes: number; redo: number }> {
    try {
      const u = readUndoStatus(await this.host.sync.invoke("last_reply_undo_status", { chatId: chatIdOf(sessionId) }));
      return { changes: u.changes, redo: u.redo };
    } catch {
      return { changes: 0, redo: 0 };
    }
  }


  undoLastReply(sessionId: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("undo_last_reply", { chatId: chatIdOf(sessionId) }));
  }

  redoLastReply(sessionId: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("redo_last_reply", { chatId: chatIdOf(sessionId) }));
  }

  // Puts back the file of the director's last recorded code change, as it
  // was before that change. With `changeId`, only when that change is still
  // the last one recorded. Refusals come back as {ok: false, reason, detail}.
  async undoDirectorCodeChange(sessionId: string, changeId?: string): Promise<{ ok: true; changeId: string; relativePath: string } | { ok: false; reason: string; detail?: string }> {
    const chatId = chatIdOf(sessionId);
    const plan = planCodeUndo(await this.host.sync.invoke("director_code_journal", { chatId }));
    if (!plan.ok) return plan;
    if (changeId !== undefined && plan.change.changeId !== changeId) return { ok: false, reason: "director_code_change_not_journalled", detail: TEXT.turnCards.codeUndo.notJournalled };
    await this.thenRead(sessionId, this.host.sync.invoke("revert_director_code_change", { chatId, relativePath: plan.relativePath, source: plan.change.sourceBefore }));
    return { ok: true, changeId: plan.change.changeId, relativePath: plan.relativePath };
  }

  revertTurn(sessionId: string, turn: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("revert_turn", { chatId: chatIdOf(sessionId), turn }));
  }

  redoTurnRevert(sessionId: string, turn: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("redo_turn_revert", { chatId: chatIdOf(sessionId), turn }));
  }

  revertTurnFile(sessionId: string, turn: string, path: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("revert_turn_file", { chatId: chatIdOf(sessionId), turn, path }));
  }

  revertTurnFileHunk(sessionId: string, turn: string, path: string, afterStart: number, afterLines: string[], beforeLines: string[]): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("revert_turn_file_hunk", { chatId: chatIdOf(sessionId), turn, path, afterStart, afterLines, beforeLines }));
  }

  async restoreCheckpoint(sessionId: string, turns: number): Promise<number> {
    return readRestoreCount(await this.thenRead(sessionId, this.host.sync.invoke("restore_checkpoint", { chatId: chatIdOf(sessionId), turns })));
  }

  // ---- what the turns did, and other reads of one chat ---------------------------

  async chatTurnChanges(sessionId: string): Promise<TurnChanges> {
    return readTurnChanges(await this.host.sync.invoke("chat_turn_changes", { chatId: chatIdOf(sessionId) }));
  }

  async turnChangedFiles(sessionId: string, turn: string): Promise<ChangedFile[]> {
    return readChangedFiles(await this.host.sync.invoke("turn_changed_files", { chatId: chatIdOf(sessionId), turn }));
  }

  // A failed read counts as versions not kept.
  async turnFileVersions(sessionId: string, turn: string, path: string): Promise<FileVersions> {
    return readFileVersions(await this.host.sync.invoke("turn_file_versions", { chatId: chatIdOf(sessionId), turn, path }).catch(() => null));
  }

  // The newest turn's summary and, when it ended well and changed files, those files.
  async chatLastTurn(sessionId: string): Promise<{ changes: TurnChanges; files: ChangedFile[] | null }> {
    const changes = await this.chatTurnChanges(sessionId);
    const last = changes.turns.at(-1);
    const files = last && last.files > 0 && changes.lastEnded === null ? await this.turnChangedFiles(sessionId, last.turn).catch(() => null) : null;
    return { changes, files };
  }

  async chatContextUsage(sessionId: string): Promise<ContextUsage | null> {
    return readContextUsage(await this.host.sync.invoke("chat_context_usage", { chatId: chatIdOf(sessionId) }));
  }

  // The latest messages of a chat that need not be open.
  async chatPeek(sessionId: string): Promise<Peek> {
    return readPeek(await this.host.sync.invoke("chat_peek", { chatId: chatIdOf(sessionId) }));
  }

  // The answer is the chat as now stored; the chat is read again after it.
  async setChatPermissionMode(sessionId: string, mode: ChatPermissionMode): Promise<Chat> {
    const chatId = chatIdOf(sessionId);
    const chat = normalizeChat(await this.host.sync.invoke("set_chat_permission_mode", { chatId, permissionMode: mode }));
    await this.readFull(chatId).catch(() => {});
    return chat;
  }

  // The chat noted before the last update restart (taking it clears it).
  async takeUpdateReopenChat(): Promise<string | null> {
    const id = await this.host.sync.invoke("take_update_reopen_chat").catch(() => null);
    if (!isChatId(id) || this.disposed) return null;
    const sessionId = sessionOf(id);
    this.set({ updateReopenedSessionId: sessionId });
    return sessionId;
  }

  // ---- chats -----------------------------------------------------------------------

  // A chat for the project folder; with `select` false the selected chat
  // stays selected and is read again.
  async newChat(title: string, folder: string, options: { select: boolean }): Promise<string> {
    const chat = normalizeChat(await this.host.sync.invoke("create_chat", { title, folderPath: folder }));
    const sessionId = sessionOf(chat.id);
    await this.refreshChats().catch(() => {});
    const active = this.host.activeSessionId();
    if (options.select) this.host.selectChat?.(sessionId);
    else if (active) await this.readFull(chatIdOf(active)).catch(() => {});
    return sessionId;
  }

  // A ChatGPT model row also picks that model for the account.
  async setChatModel(sessionId: string, modelKey: string, reasoningEffort: string | null, chatgptModelId?: string): Promise<Chat> {
    if (chatgptModelId) await this.host.sync.invoke("select_director_model", { modelId: chatgptModelId });
    return normalizeChat(await this.host.sync.invoke("set_chat_model", { chatId: chatIdOf(sessionId), modelKey, reasoningEffort }));
  }

  // Titles of 1 to 160 characters; refused here before any call.
  async renameChat(sessionId: string, title: string): Promise<Chat> {
    const t = title.trim();
    const n = Array.from(t).length;
    if (n < 1 || n > CHAT_TITLE_MAX_LENGTH) throw new CommandError("rename_chat", "chat_title_invalid");
    return normalizeChat(await this.host.sync.invoke("rename_chat", { chatId: chatIdOf(sessionId), title: t }));
  }

  // ---- chat removal ----------------------------------------------------------------

  // Before chats go: their turns are cancelled (a failed cancel just drops
  // the marks). The deletion itself is the chat list's.
  async beforeChatsDeleted(sessionIds: readonly string[]): Promise<void> {
    checkChatDeleteSelection(sessionIds);
    await Promise.all(sessionIds.filter((s) => this.isSending(s)).map((s) => this.abortSend(s).catch(() => {})));
    this.forgetChats(sessionIds);
  }

  // Told when chats are forgotten (deleted here or elsewhere), so what the
  // screens keep per chat (queues) goes with them.
  private readonly forgetListeners = new Set<(sessionIds: readonly string[]) => void>();
  onChatsForgotten(listener: (sessionIds: readonly string[]) => void): () => void {
    this.forgetListeners.add(listener);
    return () => this.forgetListeners.delete(listener);
  }

  forgetChats(sessionIds: readonly string[]): void {
    for (const l of this.forgetListeners) {
      try {
        l(sessionIds);
      } catch {
        // A listener's fault stays its own.
      }
    }
    for (const s of sessionIds) {
      this.gens.delete(s);
      this.parkedEntries.delete(s);
      this.writeEntry(s, null);
      this.set({
        sendingSessionIds: withId(this.s.sendingSessionIds, s, false),
        cancellingSessionIds: withId(this.s.cancellingSessionIds, s, false),
        parkedSends: without(this.s.parkedSends, s),
        turnFailures: without(this.s.turnFailures, s),
        messages: without(this.s.messages, s),
        liveElsewhere: without(this.s.liveElsewhere, s),
      });
      this.readWhole.delete(chatIdOf(s));
      if (this.s.besideSessionId === s) this.set({ besideSessionId: null });
    }
  }

  noteChatsDeleted(payload: unknown): void {
    const ids = isRecord(payload) && Array.isArray(payload.chatIds) ? payload.chatIds.filter((x): x is string => typeof x === "string") : [];
    if (ids.length) this.forgetChats(ids.map(sessionOf));
  }

  dispose(): void {
    this.disposed = true;
    this.client.stopAll();
    this.settledListeners.clear();
  }
}
