// The turn half of DesktopLocalController: sends, cancels, answers, the
// chat reads of a running turn, parked sends, the first-turn retry, stored
// failure cards, turn modes, reverts and chat removal. Screens call these
// and render `ControllerState.conversation`; they never call a turn command
// themselves.
//
// Not done here today: the launch block (the launch plan does not exist
// yet, so the read yields none), the play pipeline's parts (change-reach
// notices, opening the game after a turn, the run-errors repair and
// `show_game_next`), the repair-after-turn scan, the brief, build-ready and
// next-steps cards, and the editor dock's first message and result adoption.
import type { LocalSync } from "../ipc/localSync";
import { CommandError, errorText } from "../ipc/errors";
import { normalizeAppSnapshot, type AppSnapshot, type Chat, type Message } from "../ipc/contracts/snapshot";
import { isOperationId, readRestoreCount, readUndoStatus, type TurnResult } from "../ipc/contracts/turn";
import { isRecord } from "../ipc/contracts/read";
import { readChatMessages } from "../ipc/contracts/chatMessages";
import { classifyLocalDirectorFailure, localDirectorProjectBusyChatId } from "../chat/records/failures";
import { mergeMessages, messagesAfterOf, ReadOrder } from "../chat/records/merge";
import { scriptsRepairText } from "./repairs";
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
export const TURN_STREAMED_EVENT = "desktop:turn_streamed";
export const CHATS_DELETED_EVENT = "desktop:chats_deleted";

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
  error: string | null;
};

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
    liveElsewhere: {},
    chatReadFailures: {},
    messages: {},
    liveOperations: {},
    optimistic: {},
    displayTexts: {},
    turnModes: {},
    chatsOnAsk: NONE,
    besideSessionId: null,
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
  readonly pageId: string;

  constructor(private readonly host: TurnsHost) {
    this.pageId = host.pageId ?? `page-${Math.random().toString(36).slice(2)}-${host.timers.now().toString(36)}`;
    this.client = new TurnClient(host.sync, host.timers, { full: (c) => this.readFull(c), turn: (c) => this.readTurn(c) }, (operationId, pollErrors) => {
      void host.sync.invoke("note_director_turn_poll_errors", { operationId, pollErrors }).catch(() => {});
    });
  }

  private get s(): ConversationState {
    return this.host.conversation();
  }

  private set(patch: Partial<ConversationState>): void {
    if (!this.disposed) this.host.setConversation(patch);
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

  private report(eventName: string, metadata: { [key: string]: JsonValue }): void {
    void this.host.sync.invoke("report_unsigned_desktop_event", { eventName, metadata }).catch(() => {});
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
    if (listFresh) this.host.applyList(snap);
    const patch: Partial<ConversationState> = listFresh
      ? {
          askingSessionIds: snap.chatsAsking.length ? Object.freeze(snap.chatsAsking.map(sessionOf)) : NONE,
          buildingSessionIds: snap.chatsBuilding.length ? Object.freeze(snap.chatsBuilding.map(sessionOf)) : NONE,
          chatsOnAsk: snap.chatsOnAsk.length ? Object.freeze(snap.chatsOnAsk) : NONE,
          runningAgents: Object.fromEntries(Object.entries(snap.chatsRunningAgents).map(([k, n]) => [sessionOf(k), n])),
          askingAgents: Object.fromEntries(Object.entries(snap.chatsAskingAgents).map(([k, n]) => [sessionOf(k), n])),
        }
      : {};
    if (active) {
      const old = this.s.messages[active] ?? [];
      const messages = kind === "full" && snap.activeProjectRead ? snap.messages : mergeMessages(old, snap.messages);
      if (messages !== old) patch.messages = { ...this.s.messages, [active]: messages };
      const live = snap.activeChatLiveOperationId;
      patch.liveOperations = live ? { ...this.s.liveOperations, [active]: live } : without(this.s.liveOperations, active);
      if (snap.activeChatUnbuilt !== null) this.unbuilt.set(active, snap.activeChatUnbuilt);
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
  }

  async readFull(chatId: string): Promise<void> {
    const seq = this.order.begin();
    const snap = normalizeAppSnapshot(await this.host.sync.invoke("app_snapshot", { chatId }));
    if (snap.activeChat) this.readWhole.add(snap.activeChat.id);
    this.apply(seq, snap, "full");
  }

  // Only the messages after the last user message travel.
  async readTurn(chatId: string): Promise<void> {
    const sessionId = sessionOf(chatId);
    const after = messagesAfterOf(this.s.messages[sessionId] ?? []);
    if (!this.readWhole.has(chatId) || !after) return this.readFull(chatId);
    const seq = this.order.begin();
    const snap = normalizeAppSnapshot(await this.host.sync.invoke("app_snapshot", { chatId, chatsOnly: true, messagesAfter: after }));
    if (snap.activeChat?.id !== chatId) return this.readFull(chatId);
    this.apply(seq, snap, "turn");
  }

  async select(sessionId: string | null): Promise<void> {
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
      void this.readTurn(chatId).catch(() => {});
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
      await this.readList();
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
  async readList(): Promise<void> {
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
      });
  }

  // ---- stored failures --------------------------------------------------------

  private dismissed(): string[] {
    const v = storageJson(DISMISSED_FAILURES_KEY);
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  }

  // Every chat-list read brings the stored failures of the chats.
  noteListRead(snap: AppSnapshot): void {
    this.takeStoredFailures(snap);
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
    const firstBuild = this.unbuilt.get(sessionId) === true;
    const sent: SentMessage = { text, attachmentPaths, assetReferences, at: startedAt };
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
      if (this.sameGen(sessionId, gen)) {
        if (this.cancels.has(sessionId)) this.endedDuringCancel.add(sessionId);
        this.set({ sendingSessionIds: withId(this.s.sendingSessionIds, sessionId, false), turnStartedAt: without(this.s.turnStartedAt, sessionId) });
      }
    }
  }

  private succeeded(sessionId: string, gen: number, result: TurnResult, options: SendOptions): void {
    const endedWith = result.playWhenDone ? "ready" : result.brief ? "plan" : "reply";
    void this.host.sync.invoke("note_turn_ended", { endedWith }).catch(() => {});
    if (storageGet(FIRST_TURN_KEY) === null) storageSet(FIRST_TURN_KEY, "answered");
    if (!this.onScreen(sessionId)) this.mark("unreadSessionIds", sessionId, true);
    this.settled({ sessionId, endedWith, onScreen: this.onScreen(sessionId), reply: result.assistantText, built: result.playWhenDone !== null || result.nextSteps !== null, failureCode: null });
    const mayRepair = this.gens.get(sessionId) === gen && !this.cancels.has(sessionId);
    // A repair's own outcome never starts another repair, so they cannot chain.
    const asking = this.s.askingSessionIds.includes(sessionId);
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
    if (busy && busy !== chatId && !cancelRunning) {
      this.park(sessionId, { text: sent.text, attachmentPaths: sent.attachmentPaths, assetReferences: sent.assetReferences, busyChatId: busy });
      this.set({ optimistic: without(this.s.optimistic, sessionId) });
      this.host.after(0, () => void this.readFull(chatId).catch(() => {}));
      return new SendParkedError(busy);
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

  // ---- cancelling -------------------------------------------------------------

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
        await this.readFull(chatId).catch(() => {});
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

  async lastReplyUndoChanges(sessionId: string): Promise<number> {
    try {
      return readUndoStatus(await this.host.sync.invoke("last_reply_undo_status", { chatId: chatIdOf(sessionId) })).changes;
    } catch {
      return 0;
    }
  }

  async lastReplyRedoFiles(sessionId: string): Promise<number> {
    try {
      return readUndoStatus(await this.host.sync.invoke("last_reply_undo_status", { chatId: chatIdOf(sessionId) })).redo;
    } catch {
      return 0;
    }
  }

  undoLastReply(sessionId: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("undo_last_reply", { chatId: chatIdOf(sessionId) }));
  }

  redoLastReply(sessionId: string): Promise<unknown> {
    return this.thenRead(sessionId, this.host.sync.invoke("redo_last_reply", { chatId: chatIdOf(sessionId) }));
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

  // ---- chat removal ----------------------------------------------------------------

  // Before chats go: their turns are cancelled (a failed cancel just drops
  // the marks). The deletion itself is the chat list's.
  async beforeChatsDeleted(sessionIds: readonly string[]): Promise<void> {
    checkChatDeleteSelection(sessionIds);
    await Promise.all(sessionIds.filter((s) => this.isSending(s)).map((s) => this.abortSend(s).catch(() => {})));
    this.forgetChats(sessionIds);
  }

  forgetChats(sessionIds: readonly string[]): void {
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
