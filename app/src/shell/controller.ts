// DesktopLocalController: what the page knows, in one immutable state that
// every subscriber gets on each change. This half carries start-up and the
// foreground reads, the account and the updates; the chat screens add the
// turns. Every timer goes through `timers`, is tracked, and dies with
// dispose(); cadences carry an epoch so a timer of an old cadence does nothing.
import { LocalSync } from "../ipc/localSync";
import { listen as hostListen } from "../ipc/core";
import { CHAT_HOST_CHANGED_EVENT, CLOSE_DURING_TURN_EVENT, OPEN_CHAT_EVENT, UPDATE_HANDED_OFF_EVENT } from "../ipc/events";
import type { UpdateCheckSource } from "../ipc/generated/commands";
import { errorCode, errorText } from "../ipc/errors";
import { readAccountDeleted, readAccountStatus, readCancelReceipt, readGuestSession, readIdentity, readSessionState, readSignInAttempt, type AccountIdentity, type AccountStatus, type SignInAttempt } from "../ipc/contracts/account";
import { normalizeAppSnapshot, type Chat } from "../ipc/contracts/snapshot";
import { readRequiredFetch, readUpdateRequirement, readUpdateStatus, type RequiredFetch, type UpdateRequirement, type UpdateStatus } from "../ipc/contracts/update";
import { readFolderCheck, readProjectCard, type FolderCheck, type ProjectCardAnswer } from "../ipc/contracts/projects";
import { classifyGuestRefusal, completingAttemptOf, runningCampaignIds, signInFailureCode, signOutFailureLine, type GuestRefusalClass, type SessionPresentation } from "../account/rules";
import { readCampaignList } from "../ipc/contracts/ads";
import { brokerSignOut } from "../host/brokerSignOut";
import { nextPollDelay, reducePresentation, REST, type Presentation, type PresentationAction } from "../account/presentation";
import { recheckSpacing, UPDATE_REQUIREMENT_RECHECK_SPACING_MS, type PressMode } from "../updates/card";
import { UNOFFICIAL_BUILD, UnofficialBuildError } from "../updates/buildFlag";
import { checkNotice, handOffNotice, updateRefusal, isUpdateServiceBusy, pressMode, UPDATE_BUSY_RETRY_MS, UPDATE_BUSY_TRIES, type UpdateHost } from "../updates/presses";
import { closeAnswerLabel, readCloseQuestion, type CloseQuestion } from "./closeDuringTurn";
import { realTimers, within, type Timers } from "./timers";
import { storageSet } from "./pageStorage";
import { packCarry, readCarry, readDockAsks, unpackCarry, type DockAsk } from "./carry";
import { appendArrivedDraft } from "./chatStorage";
import { TEXT } from "../text/text";
import { browserSession } from "../host/browserSession";
import { CHATS_DELETED_EVENT, MOTION_CAPTURE_OFFER_EVENT, DirectorTurns, emptyConversation, TURN_STREAMED_EVENT, type ConversationState } from "../controller/turns";
import { chatIdOf, LOCAL_SESSION_ID_PREFIX } from "../controller/turns";
import type { AppSnapshot } from "../ipc/contracts/snapshot";
import type { JsonValue } from "../ipc/generated/commands";

export { chatIdOf, LOCAL_SESSION_ID_PREFIX };

export const STARTUP_READ_BOUND_MS = 8000;
export const GUEST_WAIT_MS = 3000;
export const GUEST_RETRY_AFTER_REFUSAL_MS = 60_000;
export const FOREGROUND_VERIFY_SPACING_MS = 60_000;
export const INSTALL_STATUS_POLL_MS = 600;
export const SHELL_READY_REPORT_MS = 60_000;
export const RETURNING_KEY = "zembrook.home.returning";
export const DOCK_ASK_EVENT = "desktop:dock_ask";
export const ADS_ROOT = "/v1/local-client/ads";

export type Toast = { id: number; kind: "error" | "info"; title: string; message: string; reference: string | null; sticky: boolean; openSessionId?: string; openUrl?: string };

export type GuestRefusal = { kind: GuestRefusalClass; code: string; text: string; at: number };

export type FolderState = { check: FolderCheck | { failed: string } | null; card: ProjectCardAnswer | null };

export type ControllerState = {
  ready: boolean;
  hostMode: "app-window" | "editor-dock" | "browser-tab";
  version: string | null;
  chats: readonly Chat[];
  activeSessionId: string | null;
  chatLastAskedAt: Record<string, number>;
  chatPinnedAt: Record<string, number>;
  chatArchivedAt: Record<string, number>;
  // The usage the user's own Claude and ChatGPT accounts last reported.
  ownAiUsage: AppSnapshot["ownAiUsage"];
  account: {
    status: AccountStatus | null;
    identity: AccountIdentity | null;
    session: SessionPresentation;
    presentation: Presentation;
    guestRefusal: GuestRefusal | null;
    guestPending: boolean;
    firstRunArm: string | null;
  };
  online: boolean;
  // `restartAwaited`: an install went through on a host that restarts by
  // itself (no hand-off notice), so the card keeps its pressing look.
  update: { status: UpdateStatus | null; requirement: UpdateRequirement | null; pressing: number; restartAwaited: boolean };
  folders: Record<string, FolderState>;
  toasts: readonly Toast[];
  closeQuestion: CloseQuestion | null;
  conversation: ConversationState;
  // Where the editor's chat shows: in the editor's dock or this window.
  chatHost: "dock" | "window" | null;
};

export type ControllerOptions = {
  sync?: LocalSync;
  timers?: Timers;
  hostMode?: ControllerState["hostMode"];
  listen?: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
  online?: () => boolean;
  platform?: UpdateHost;
  // An unofficial build: no update checks, no usage events.
  unofficial?: boolean;
  readLaunchBlock?: (folder: string) => Promise<unknown>;
};

const EMPTY: readonly never[] = Object.freeze([]);


export class DesktopLocalController {
  private state: ControllerState;
  private readonly listeners = new Set<(s: ControllerState) => void>();
  private readonly sync: LocalSync;
  private readonly timers: Timers;
  private readonly handles = new Set<unknown>();
  private readonly stops: (() => void)[] = [];
  private readonly listenFn: NonNullable<ControllerOptions["listen"]>;
  private readonly onlineFn: () => boolean;
  private readonly platform: NonNullable<ControllerOptions["platform"]>;
  readonly unofficial: boolean;
  private disposed = false;
  private updateEpoch = 0;
  private requirementEpoch = 0;
  private attemptEpoch = 0;
  private guestInFlight: Promise<void> | null = null;
  private signOutRun: Promise<string | null> | null = null;
  private lastVerifyAt = -Infinity;
  private lastCheckAt: number | null = null;
  private lastRequirementAt: number | null = null;
  private installRun: Promise<void> | null = null;
  private nextToast = 1;
  private hostChatId: string | null = null;
  // The last chat that had the editor, for the chat to reopen after an update.
  private lastHostChatId: string | null = null;
  // The sign-in attempt's trigger and whether its completing was reported.
  private handoffTrigger: string | null = null;
  private completingReported: string | null = null;
  readonly turns: DirectorTurns;

  constructor(options: ControllerOptions = {}) {
    this.sync = options.sync ?? new LocalSync();
    this.timers = options.timers ?? realTimers;
    this.listenFn = options.listen ?? ((event, handler) => hostListen(event as never, handler as never));
    this.onlineFn = options.online ?? (() => (typeof navigator === "undefined" ? true : navigator.onLine));
    this.platform = options.platform ?? "linux";
    this.unofficial = options.unofficial ?? UNOFFICIAL_BUILD;
    this.state = {
      ready: false,
      hostMode: options.hostMode ?? "app-window",
      version: null,
      chats: EMPTY,
      activeSessionId: null,
      chatLastAskedAt: {},
      chatPinnedAt: {},
      chatArchivedAt: {},
      ownAiUsage: { claude: null, chatgpt: null },
      account: { status: null, identity: null, session: { kind: "signed_out" }, presentation: REST, guestRefusal: null, guestPending: false, firstRunArm: null },
      online: this.onlineFn(),
      update: { status: null, requirement: null, pressing: 0, restartAwaited: false },
      folders: {},
      toasts: EMPTY,
      closeQuestion: null,
      conversation: emptyConversation(),
      chatHost: null,
    };
    this.turns = new DirectorTurns({
      sync: this.sync,
      timers: this.timers,
      conversation: () => this.state.conversation,
      setConversation: (patch) => this.set({ conversation: Object.freeze({ ...this.state.conversation, ...patch }) }),
      chats: () => this.state.chats,
      activeSessionId: () => this.state.activeSessionId,
      applyList: (snap) => this.applyList(snap),
      after: (ms, fn) => this.after(ms, fn),
      readLaunchBlock: options.readLaunchBlock,
      report: (eventName, metadata) => void this.reportEvent(eventName, metadata),
      host: this.state.hostMode === "editor-dock" ? "dock" : this.state.hostMode === "browser-tab" ? "browser" : "window",
      onReconnect: (fn) => {
        const watch = browserSession();
        if (!watch) return;
        let was = watch.current.state;
        const stop = watch.subscribe((v) => {
          if (v.state === "connected" && was !== "connected") {
            stop();
            if (!this.disposed) fn();
          }
          was = v.state;
        });
        this.stops.push(stop);
      },
      selectChat: (sessionId) => this.selectChat(sessionId),
      editorChatId: () => (this.state.hostMode === "editor-dock" ? this.hostChatId : null),
      visible: () => typeof document === "undefined" || document.visibilityState !== "hidden",
    });
  }

  // The chat the editor's dock shows (in the dock), from the last chat read.
  get hostChat(): string | null {
    return this.hostChatId;
  }

  getState(): ControllerState {
    return this.state;
  }

  subscribe(listener: (s: ControllerState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<ControllerState>): void {
    if (this.disposed) return;
    this.state = Object.freeze({ ...this.state, ...patch });
    for (const l of this.listeners) {
      try {
        l(this.state);
      } catch {
        // A subscriber's fault stays its own.
      }
    }
  }

  private setAccount(patch: Partial<ControllerState["account"]>): void {
    this.set({ account: { ...this.state.account, ...patch } });
  }

  private present(action: PresentationAction): void {
    this.setAccount({ presentation: reducePresentation(this.state.account.presentation, action) });
  }

  private after(ms: number, fn: () => void): void {
    if (this.disposed) return;
    const h = this.timers.set(() => {
      this.handles.delete(h);
      if (!this.disposed) fn();
    }, ms);
    this.handles.add(h);
  }

  dispose(): void {
    this.disposed = true;
    this.updateEpoch++;
    this.requirementEpoch++;
    this.attemptEpoch++;
    for (const h of this.handles) this.timers.clear(h);
    this.handles.clear();
    for (const stop of this.stops.splice(0)) stop();
    this.turns.dispose();
    this.listeners.clear();
  }

  // The one path every product event takes: an unofficial build sends
  // none, and says so by failing with `UnofficialBuildError`.
  sendEvent(eventName: string, metadata: { [key: string]: JsonValue }): Promise<void> {
    if (this.unofficial) return Promise.reject(new UnofficialBuildError());
    return this.sync.invoke("report_unsigned_desktop_event", { eventName, metadata }).then(() => {});
  }

  // Product events are fire-and-forget.
  reportEvent(eventName: string, metadata: { [key: string]: JsonValue }): Promise<void> {
    return this.sendEvent(eventName, metadata).then(
      () => {},
      () => {},
    );
  }

  // A turn notice: gone after `ms`, with "Open" for its chat.
  showNotice(kind: "error" | "info", title: string, message: string, openSessionId: string, ms: number): void {
    const id = this.nextToast;
    this.pushToast({ kind, title, message, reference: null, sticky: false, openSessionId });
    this.after(ms, () => this.dismissToast(id));
  }

  // `after`: the after-play notice's kind and play label.
  notifyChat(chatId: string, title: string, body: string, onScreen: boolean, after?: { kind: string; playLabel: string | null }): Promise<void> {
    return this.sync.invoke("notify_chat", { chatId, title, body, onScreen, ...(after ?? {}) }).then(
      () => {},
      () => {},
    );
  }

  // After-play notices follow the account's after-play feature, on unless
  // it says it is unavailable; no account read carries the feature today,
  // so they are on.
  get afterPlayNotices(): boolean {
    return true;
  }

  // Whether this page tells of chats that start waiting for an answer: in
  // the editor dock only for the chat the editor hosts.
  speaksForQuestions(sessionId: string): boolean {
    return this.state.hostMode !== "editor-dock" || (this.hostChatId !== null && LOCAL_SESSION_ID_PREFIX + this.hostChatId === sessionId);
  }

  // A failed read counts as on.
  chatSoundsOn(): Promise<boolean> {
    return this.sync.invoke("chat_sounds_setting").then(
      (v) => v !== false,
      () => true,
    );
  }

  // A pressed system notification: only the page of the host it names acts.
  private readonly openChatListeners = new Set<(r: { sessionId: string; play: boolean }) => void>();

  onOpenChatRequest(listener: (r: { sessionId: string; play: boolean }) => void): () => void {
    this.openChatListeners.add(listener);
    return () => this.openChatListeners.delete(listener);
  }

  private noteOpenChatRequest(payload: unknown): void {
    if (typeof payload !== "object" || payload === null) return;
    const r = payload as { chatId?: unknown; page?: unknown; play?: unknown };
    const page = this.state.hostMode === "editor-dock" ? "editor" : "window";
    if (typeof r.chatId !== "string" || !r.chatId.startsWith("chat_") || r.page !== page) return;
    const request = { sessionId: LOCAL_SESSION_ID_PREFIX + r.chatId, play: r.play === true };
    for (const l of this.openChatListeners) l(request);
  }

  // ---- toasts -------------------------------------------------------------

  showFailure(action: string, error: unknown, title?: string): void {
    const code = errorCode(error);
    if (code === "folder_check_cancelled") return;
    this.pushToast({ kind: "error", title: title ?? TEXT.failure.failed(action), message: errorText(error), reference: code, sticky: false });
  }

  // Information goes away by itself after `ms`.
  showInfo(message: string, title = "", ms = 5000): void {
    const id = this.nextToast;
    this.pushToast({ kind: "info", title, message, reference: null, sticky: false });
    this.after(ms, () => this.dismissToast(id));
  }

  pushToast(t: Omit<Toast, "id">): void {
    this.set({ toasts: [...this.state.toasts, { ...t, id: this.nextToast++ }] });
  }

  dismissToast(id: number): void {
    this.set({ toasts: this.state.toasts.filter((t) => t.id !== id) });
  }

  // ---- start-up -----------------------------------------------------------

  async start(): Promise<void> {
    const inWindow = this.state.hostMode === "app-window";
    // "desktop.shell_ready": once, with the time of each start-up step, when
    // the project read ends or after 60 s.
    const began = this.timers.now();
    const steps: Record<string, number> = {};
    const step = (name: string) => (steps[name] = this.timers.now() - began);
    let readyReported = false;
    const reportReady = () => {
      if (readyReported) return;
      readyReported = true;
      void this.reportEvent("desktop.shell_ready", { host: this.state.hostMode === "editor-dock" ? "dock" : "window", steps: { ...steps } });
    };
    this.after(SHELL_READY_REPORT_MS, reportReady);
    await this.listenSafely(CLOSE_DURING_TURN_EVENT, (payload) => {
      const q = readCloseQuestion(payload);
      if (q && inWindow) this.set({ closeQuestion: q });
    });
    // The dock that hosts a chat leaves the notice to the app window.
    await this.listenSafely(UPDATE_HANDED_OFF_EVENT, () => {
      if (!(this.state.hostMode === "editor-dock" && this.hostChatId)) this.showHandOff();
    });
    await this.listenSafely(TURN_STREAMED_EVENT, (payload) => this.turns.noteStreamed(payload));
    await this.listenSafely(CHATS_DELETED_EVENT, (payload) => this.turns.noteChatsDeleted(payload));
    await this.listenSafely(MOTION_CAPTURE_OFFER_EVENT, (payload) => this.turns.noteMotionCaptureOffer(payload));
    await this.listenSafely(OPEN_CHAT_EVENT, (payload) => this.noteOpenChatRequest(payload));
    if (this.state.hostMode !== "browser-tab") await this.listenSafely(CHAT_HOST_CHANGED_EVENT, (payload) => void this.chatHostChanged(payload));
    this.turns.reclaimParkedSends();
    if (this.state.hostMode === "editor-dock") {
      await this.listenSafely(DOCK_ASK_EVENT, () => void this.takeDockAsks(this.hostChatId));
    }
    if (typeof window !== "undefined") {
      const onNet = () => {
        const online = this.onlineFn();
        this.set({ online });
        this.present({ type: "network", online });
      };
      window.addEventListener("online", onNet);
      window.addEventListener("offline", onNet);
      this.stops.push(() => {
        window.removeEventListener("online", onNet);
        window.removeEventListener("offline", onNet);
      });
    }
    const missed = Symbol("missed");
    const sessionRead = within(this.timers, this.sync.invoke("verify_account_session_state", { recent: true }).then(readSessionState), STARTUP_READ_BOUND_MS, missed).catch(() => null);
    const identityRead = within(this.timers, this.sync.invoke("account_identity").then(readIdentity), STARTUP_READ_BOUND_MS, missed).catch(() => null);
    const chatsRead = this.readChats()
      .catch((e: unknown) => {
        this.showFailure(TEXT.failure.startingZembrook, e);
      })
      .finally(() => step("projects"));
    const updateRead = within(this.timers, this.readUpdateStatus(), STARTUP_READ_BOUND_MS, missed).catch(() => null);
    const [session, identity] = await Promise.all([sessionRead, identityRead]);
    step("account");
    await Promise.all([chatsRead, updateRead]);
    step("update");
    if (this.disposed) return;
    if (session && session !== missed) {
      this.lastVerifyAt = this.timers.now();
      this.applySession(session.status, session.signedOutReason);
    } else if (session === missed) {
      // Applied when it arrives.
      void this.sync.invoke("verify_account_session_state", { recent: true }).then(readSessionState).then(
        (s) => this.applySession(s.status, s.signedOutReason),
        () => {},
      );
    }
    if (identity && identity !== missed) this.setAccount({ identity });
    const signedIn = this.state.account.status?.authenticated === true;
    if (!signedIn && inWindow) {
      const guest = this.startGuest();
      await within(this.timers, guest, GUEST_WAIT_MS, null);
      step("guest");
    }
    if (this.disposed) return;
    if (this.state.hostMode === "editor-dock") await this.takeDockAsks(this.hostChatId);
    this.set({ ready: true });
    step("ready");
    reportReady();
    if (this.state.hostMode !== "browser-tab") this.startUpdateDiscovery();
  }

  private async listenSafely(event: string, handler: (payload: unknown) => void): Promise<void> {
    try {
      const stop = await this.listenFn(event, handler);
      if (this.disposed) stop();
      else this.stops.push(stop);
    } catch {
      // Without the registration the feature goes without its notice.
    }
  }

  // "desktop.sign_in_handoff": each step of a browser sign-in.
  private handoff(outcome: string, extra: Record<string, unknown> = {}): void {
    void this.reportEvent("desktop.sign_in_handoff", { outcome, trigger: this.handoffTrigger, ...extra });
  }

  private handoffFailed(code: string | null, detail: string | null): void {
    this.handoff("failed", detail ? { reason: code ?? "unknown", detail } : { reason: code ?? "unknown" });
  }

  private applySession(status: AccountStatus, signedOutReason: string | null): void {
    const session: SessionPresentation = status.authenticated
      ? { kind: "authenticated" }
      : signedOutReason === "account_session_expired"
        ? { kind: "account_session_expired", email: this.state.account.identity?.email ?? null }
        : { kind: "signed_out" };
    const wasShowingAttempt = this.state.account.presentation.state !== "rest";
    this.setAccount({ status, session });
    if (status.authenticated && wasShowingAttempt) {
      this.handoff("returned");
      this.attemptEpoch++;
      this.present({ type: "signed-in" });
    }
  }

  async readChats(): Promise<void> {
    const editor = this.state.hostMode === "editor-dock";
    const chatId = this.state.activeSessionId ? chatIdOf(this.state.activeSessionId) : null;
    const answer = await this.sync.invoke("app_snapshot", editor ? { chatId: null, editorChat: true } : { chatId, chatsOnly: true });
    const snap = normalizeAppSnapshot(answer);
    storageSet(RETURNING_KEY, snap.chats.length > 0 ? "1" : "0");
    this.applyList(snap);
    if (snap.activeChat) this.set({ activeSessionId: LOCAL_SESSION_ID_PREFIX + snap.activeChat.id });
    this.turns.noteListRead(snap);
  }

  // The chat list half of any snapshot read.
  private applyList(snap: AppSnapshot): void {
    this.hostChatId = snap.hostChatId;
    if (snap.hostChatId) this.lastHostChatId = snap.hostChatId;
    this.set({
      chats: snap.chats.length ? Object.freeze(snap.chats) : EMPTY,
      version: snap.version,
      chatLastAskedAt: snap.chatLastAskedAt,
      chatPinnedAt: snap.chatPinnedAt,
      chatArchivedAt: snap.chatArchivedAt,
      ownAiUsage: snap.ownAiUsage,
      chatHost: snap.chatHost,
    });
  }

  selectChat(sessionId: string | null): void {
    this.set({ activeSessionId: sessionId });
    if (sessionId) void this.turns.select(sessionId).catch((e: unknown) => this.replaceMissingChat(sessionId, e));
  }

  // A chat that disappeared under the list is replaced, once, by a new chat
  // "New chat" on the same folder, which opens in its place.
  private readonly replacedChats = new Set<string>();
  private readonly chatReplacedListeners = new Set<(sessionId: string) => void>();

  onChatReplaced(listener: (sessionId: string) => void): () => void {
    this.chatReplacedListeners.add(listener);
    return () => this.chatReplacedListeners.delete(listener);
  }

  private async replaceMissingChat(sessionId: string, error: unknown): Promise<void> {
    if (errorCode(error) !== "chat_not_found" || this.replacedChats.has(sessionId) || this.disposed) return;
    const folder = this.state.chats.find((c) => LOCAL_SESSION_ID_PREFIX + c.id === sessionId)?.folderPath.trim() ?? "";
    if (folder === "" || this.state.activeSessionId !== sessionId) return;
    this.replacedChats.add(sessionId);
    try {
      const made = await this.turns.newChat(TEXT.director.chats.newChat, folder, { select: false });
      if (this.disposed || this.state.activeSessionId !== sessionId) return;
      this.selectChat(made);
      for (const l of [...this.chatReplacedListeners]) l(made);
    } catch (e) {
      this.showFailure(TEXT.failure.openingChat, e);
    }
  }

  // Back in the foreground: the chat list and the update status again; the
  // session at most once a minute; then a due update check.
  async foreground(): Promise<void> {
    if (!this.state.ready || this.disposed) return;
    await Promise.allSettled([this.readChats(), this.readUpdateStatus()]);
    if (this.timers.now() - this.lastVerifyAt >= FOREGROUND_VERIFY_SPACING_MS) {
      this.lastVerifyAt = this.timers.now();
      try {
        this.applySession(readAccountStatus(await this.sync.invoke("verify_account_session")), null);
      } catch {
        // The last known status stays.
      }
    }
    if (this.state.hostMode !== "browser-tab") await this.dueCheck("foreground");
  }

  // ---- account ------------------------------------------------------------

  startGuest(): Promise<void> {
    if (this.state.hostMode !== "app-window") return Promise.resolve();
    if (this.guestInFlight) return this.guestInFlight;
    const refusal = this.state.account.guestRefusal;
    if (refusal && this.timers.now() - refusal.at < GUEST_RETRY_AFTER_REFUSAL_MS) return Promise.resolve();
    const p = this.state.account.presentation.state;
    if (p === "awaiting-browser" || p === "completing") return Promise.resolve();
    this.setAccount({ guestPending: true });
    const run = (async () => {
      try {
        const guest = readGuestSession(await this.sync.invoke("start_guest_session"));
        const status = guest.status ?? { authenticated: true, unreadable: false };
        this.setAccount({ guestRefusal: null, firstRunArm: guest.firstRunArm });
        this.applySession(status, null);
        try {
          this.setAccount({ identity: readIdentity(await this.sync.invoke("account_identity")) });
        } catch {
          // The panel reads as a plain account until the identity answers.
        }
      } catch (e) {
        const text = errorText(e);
        const c = classifyGuestRefusal(text);
        this.setAccount({ guestRefusal: { ...c, text, at: this.timers.now() } });
      } finally {
        this.guestInFlight = null;
        this.setAccount({ guestPending: false });
      }
    })();
    this.guestInFlight = run;
    return run;
  }

  retryGuest(): Promise<void> {
    this.setAccount({ guestRefusal: null });
    return this.startGuest();
  }

  private get attempting(): boolean {
    const s = this.state.account.presentation.state;
    return s === "awaiting-browser" || s === "completing";
  }

  async signIn(trigger?: string): Promise<void> {
    const p = this.state.account.presentation;
    if (p.state === "awaiting-browser" && p.authorizeUrl) {
      this.handoff("reopened");
      await this.sync.invoke("open_external_link", { url: p.authorizeUrl }).catch((e: unknown) => this.showFailure(TEXT.failure.openPage, e));
      return;
    }
    if (this.attempting) await this.cancelSignIn();
    if (!this.onlineFn()) {
      this.present({ type: "start-offline" });
      return;
    }
    const epoch = ++this.attemptEpoch;
    this.handoffTrigger = trigger ?? (this.state.account.identity?.guest ? "account_menu" : null);
    this.completingReported = null;
    this.present({ type: "start" });
    if (this.state.account.identity?.guest) {
      try {
        const identity = readIdentity(await this.sync.invoke("account_identity"));
        this.setAccount({ identity });
        if (!identity.guest && this.state.account.status?.authenticated) {
          // account_already_saved: saved in another window meanwhile.
          if (epoch === this.attemptEpoch) {
            this.handoff("already_saved");
            this.present({ type: "rest" });
          }
          return;
        }
      } catch {
        // Go on with the sign-in; the program decides.
      }
    }
    try {
      // A browser tab starts the broker's form of the sign-in.
      const answer =
        this.state.hostMode === "browser-tab"
          ? await this.sync.invoke("begin_account_sign_in")
          : await this.sync.invoke("start_account_sign_in", trigger ? { trigger } : undefined);
      const attempt = readSignInAttempt(answer);
      if (epoch !== this.attemptEpoch) {
        void this.sync.invoke("cancel_account_sign_in", { attemptId: attempt.attemptId }).catch(() => {});
        return;
      }
      this.handoff("started");
      this.follow(attempt, epoch);
    } catch (e) {
      if (epoch !== this.attemptEpoch) return;
      const resumed = completingAttemptOf(e);
      if (resumed) {
        this.present({ type: "completing", attemptId: resumed });
        this.follow({ attemptId: resumed, phase: "completing", userCode: null, authorizeUrl: null, failureCode: null, failureDetail: null }, epoch);
        return;
      }
      if (errorCode(e) === "account_already_saved") {
        // Saved in another window meanwhile: nothing to sign in to.
        this.handoff("already_saved");
        this.present({ type: "rest" });
        try {
          this.setAccount({ identity: readIdentity(await this.sync.invoke("account_identity")) });
        } catch {
          // The panel keeps the identity it has.
        }
        return;
      }
      this.handoff("start_failed", { reason: signInFailureCode(e) ?? "unknown" });
      this.present({ type: "failed", code: signInFailureCode(e), detail: errorText(e), online: this.onlineFn() });
    }
  }

  private follow(first: SignInAttempt, epoch: number): void {
    const began = this.timers.now();
    const apply = async (a: SignInAttempt): Promise<boolean> => {
      if (epoch !== this.attemptEpoch) return false;
      switch (a.phase) {
        case "awaitingBrowser":
          this.present({ type: "awaiting", attemptId: a.attemptId, userCode: a.userCode, authorizeUrl: a.authorizeUrl });
          return true;
        case "completing":
          if (this.completingReported !== a.attemptId) {
            this.completingReported = a.attemptId;
            this.handoff("completing");
          }
          this.present({ type: "completing", attemptId: a.attemptId });
          return true;
        case "signedIn":
          await this.afterSignedIn();
          if (epoch === this.attemptEpoch) this.present({ type: "signed-in" });
          return false;
        case "failed":
          this.handoffFailed(a.failureCode, a.failureDetail);
          this.present({ type: "failed", code: a.failureCode, detail: a.failureDetail, online: this.onlineFn() });
          void this.guestIfSignedOut();
          return false;
        case "cancelled":
          this.handoff("cancelled");
          this.present({ type: "rest" });
          void this.guestIfSignedOut();
          return false;
      }
    };
    const poll = async () => {
      if (epoch !== this.attemptEpoch) return;
      try {
        const a = readSignInAttempt(await this.sync.invoke("account_sign_in_attempt", { attemptId: first.attemptId }));
        if (a.attemptId !== first.attemptId) return;
        if (await apply(a)) this.after(nextPollDelay(this.timers.now() - began), () => void poll());
      } catch (e) {
        if (epoch !== this.attemptEpoch) return;
        this.handoffFailed(signInFailureCode(e), errorText(e));
        this.present({ type: "failed", code: signInFailureCode(e), detail: errorText(e), online: this.onlineFn() });
        void this.guestIfSignedOut();
      }
    };
    void apply(first).then((goOn) => {
      if (goOn) this.after(nextPollDelay(0), () => void poll());
    });
  }

  private async afterSignedIn(): Promise<void> {
    try {
      this.applySession(readAccountStatus(await this.sync.invoke("verify_account_session")), null);
    } catch {
      this.applySession({ authenticated: true, unreadable: true }, null);
    }
    try {
      this.setAccount({ identity: readIdentity(await this.sync.invoke("account_identity")) });
    } catch {
      // The panel reads as a plain account until the identity answers.
    }
  }

  private guestIfSignedOut(): Promise<void> {
    return this.state.account.status?.authenticated ? Promise.resolve() : this.startGuest();
  }

  async cancelSignIn(): Promise<void> {
    const attemptId = this.state.account.presentation.attemptId;
    const epoch = ++this.attemptEpoch;
    if (attemptId) this.handoff("cancelled");
    this.present({ type: "cancel", online: this.onlineFn() });
    if (!attemptId) return;
    try {
      const receipt = readCancelReceipt(await this.sync.invoke("cancel_account_sign_in", { attemptId }));
      if (receipt.disposition === "notCancellable" && epoch === this.attemptEpoch) {
        const again = ++this.attemptEpoch;
        this.present({ type: "completing", attemptId });
        this.follow({ attemptId, phase: "completing", userCode: null, authorizeUrl: null, failureCode: null, failureDetail: null }, again);
        return;
      }
    } catch {
      // The attempt is dropped here either way.
    }
    await this.guestIfSignedOut();
  }

  // Signs out (one sign-out at a time); answers null, or the line to show.
  signOut(): Promise<string | null> {
    if (this.signOutRun) return this.signOutRun;
    const run = (async () => {
      try {
        if (this.state.hostMode === "browser-tab") {
          await brokerSignOut();
          return null;
        }
        this.applySession(readAccountStatus(await this.sync.invoke("sign_out_account")), null);
        this.setAccount({ identity: null });
        await this.guestIfSignedOut();
        return null;
      } catch (e) {
        return signOutFailureLine(e);
      } finally {
        this.signOutRun = null;
      }
    })();
    this.signOutRun = run;
    return run;
  }

  // The campaigns running on the user's ad accounts, asked before a
  // sign-out in the app window; null when they cannot be read, and the
  // sign-out then goes on without asking.
  async runningCampaigns(): Promise<string[] | null> {
    if (this.state.hostMode !== "app-window") return null;
    try {
      const answer = await this.sync.invoke("ads_call", { method: "GET", path: `${ADS_ROOT}/campaigns`, body: null });
      return runningCampaignIds(readCampaignList(answer));
    } catch {
      return null;
    }
  }

  // Pauses each campaign in turn; answers how many could not be paused.
  async pauseCampaigns(ids: readonly string[]): Promise<number> {
    let failed = 0;
    for (const id of ids) {
      try {
        await this.sync.invoke("ads_call", { method: "POST", path: `${ADS_ROOT}/campaigns/${encodeURIComponent(id)}/pause`, body: null });
      } catch {
        failed++;
      }
    }
    return failed;
  }

  // The service's account page ("account") or support page in the browser.
  openAccountPage(page: "account" | "support"): Promise<void> {
    return this.sync.invoke("open_account_page", { page }).then(
      () => undefined,
      (e: unknown) => this.showFailure(TEXT.failure.openPage, e),
    );
  }

  // Deletes the account on the service, then signs this computer out.
  // A refusal throws; a sign-out that fails afterwards answers false.
  async deleteAccount(): Promise<boolean> {
    readAccountDeleted(await this.sync.invoke("account_billing", { call: "account_delete", body: { confirm: "DELETE" } }));
    return (await this.signOut()) === null;
  }

  // ---- updates ------------------------------------------------------------

  async readUpdateStatus(): Promise<void> {
    try {
      const status = readUpdateStatus(await this.sync.invoke("local_update_status"));
      this.set({ update: { ...this.state.update, status } });
    } catch {
      // The last known status stays.
    }
  }

  private async readRequirement(): Promise<void> {
    this.lastRequirementAt = this.timers.now();
    try {
      const r = readUpdateRequirement(await this.sync.invoke("update_requirement"));
      const old = this.state.update.requirement;
      const same = old && old.required === r.required && old.overridden === r.overridden && old.runningVersion === r.runningVersion && old.minimumSupported === r.minimumSupported;
      if (!same) this.set({ update: { ...this.state.update, requirement: r } });
    } catch {
      // The last requirement stays.
    }
  }

  private startUpdateDiscovery(): void {
    void this.readRequirement().then(() => {
      const epoch = ++this.requirementEpoch;
      const tick = () => {
        if (epoch !== this.requirementEpoch) return;
        if (this.requirementDue()) void this.readRequirement();
        this.after(UPDATE_REQUIREMENT_RECHECK_SPACING_MS, tick);
      };
      this.after(UPDATE_REQUIREMENT_RECHECK_SPACING_MS, tick);
    });
    if (this.unofficial) return;
    void this.checkUpdate("launch", false).then(() => this.armUpdateCadence());
  }

  private armUpdateCadence(): void {
    const epoch = ++this.updateEpoch;
    const tick = () => {
      if (epoch !== this.updateEpoch) return;
      void this.dueCheck("while_open").then(() => {
        if (epoch === this.updateEpoch) this.after(recheckSpacing(this.state.update.status), tick);
      });
    };
    this.after(recheckSpacing(this.state.update.status), tick);
  }

  private requirementDue(): boolean {
    const at = this.lastRequirementAt;
    const now = this.timers.now();
    return at === null || now < at || now - at >= UPDATE_REQUIREMENT_RECHECK_SPACING_MS;
  }

  private async dueCheck(source: UpdateCheckSource): Promise<void> {
    if (this.requirementDue()) await this.readRequirement();
    if (this.unofficial) return;
    const s = this.state.update.status;
    if (s && (s.restartRequired || ["checking", "preparing", "prepared", "installing", "restarting", "authority_unavailable"].includes(s.phase))) return;
    const now = this.timers.now();
    const last = this.lastCheckAt;
    if (last !== null && now >= last && now - last < recheckSpacing(s)) return;
    await this.checkUpdate(source, false);
  }

  // Asks for a check; `tell` rethrows for callers that show the failure.
  async checkUpdate(source: UpdateCheckSource, tell: boolean): Promise<UpdateStatus | null> {
    this.lastCheckAt = this.timers.now();
    try {
      const status = readUpdateStatus(await this.sync.invoke("check_local_update", { source }), "check_local_update");
      this.set({ update: { ...this.state.update, status } });
      return status;
    } catch (e) {
      await this.readUpdateStatus();
      if (tell) throw e;
      return null;
    }
  }

  get updatePressing(): boolean {
    return this.state.update.pressing > 0;
  }

  get pressMode(): PressMode {
    return pressMode(this.platform);
  }

  // The host's hand-off notice (none on Windows, where the program restarts).
  get handOffNotice(): string | null {
    return handOffNotice(this.platform);
  }

  // The update-required dialog shows the hand-off notice itself.
  installUpdate(trigger: "button" | "dock" | "required"): Promise<void> {
    return this.press(async () => {
      const poll = { on: true };
      const tick = () => {
        if (!poll.on) return;
        void this.readUpdateStatus().then(() => this.after(INSTALL_STATUS_POLL_MS, tick));
      };
      this.after(INSTALL_STATUS_POLL_MS, tick);
      try {
        const status = readUpdateStatus(await this.sync.invoke("install_local_update", { trigger }), "install_local_update");
        poll.on = false;
        this.set({ update: { ...this.state.update, status } });
        await this.readUpdateStatus();
      } finally {
        poll.on = false;
      }
    }, trigger !== "required");
  }

  // The full installer instead of the in-place update.
  installUpdateViaInstaller(): Promise<void> {
    return this.press(async () => {
      await this.sync.invoke("install_update_via_installer", {});
    });
  }

  // Downloads the running version again and restarts into it.
  reinstallCurrentVersion(): Promise<void> {
    return this.press(async () => {
      await this.sync.invoke("reinstall_current_version");
    }, false);
  }

  // One press at a time: a press while another runs joins it. Each notes
  // the chat to reopen after the restart and counts into `updatePressing`.
  private press(body: () => Promise<void>, handOff = true): Promise<void> {
    if (this.installRun) return this.installRun;
    const run = (async () => {
      this.set({ update: { ...this.state.update, pressing: this.state.update.pressing + 1 } });
      try {
        const chatId = this.hostChatId ?? this.lastHostChatId;
        await this.sync.invoke("note_update_reopen_chat", { chatId }).catch(() => {});
        await body();
        if (this.handOffNotice === null) this.set({ update: { ...this.state.update, restartAwaited: true } });
        else if (handOff) this.showHandOff();
      } finally {
        this.installRun = null;
        this.set({ update: { ...this.state.update, pressing: Math.max(0, this.state.update.pressing - 1) } });
      }
    })();
    this.installRun = run;
    return run;
  }

  private showHandOff(): void {
    const notice = this.handOffNotice;
    if (notice) this.showInfo(notice);
  }

  // The help menu's "Check for updates": told whatever it finds. While the
  // service is busy it asks again, 12 tries in all.
  async checkForUpdates(): Promise<void> {
    if (this.unofficial) return;
    for (let tries = 1; ; tries++) {
      try {
        const status = await this.checkUpdate("menu", true);
        if (status) this.showCheckNotice(checkNotice({ status }, this.pressMode));
        return;
      } catch (e) {
        if (this.disposed) return;
        if (!isUpdateServiceBusy(e)) {
          this.showCheckNotice(checkNotice({ error: e }, this.pressMode));
          return;
        }
        if (tries >= UPDATE_BUSY_TRIES) {
          this.showInfo(TEXT.updateCard.alreadyChecking);
          return;
        }
        const waited = await new Promise<boolean>((resolve) => {
          if (this.disposed) return resolve(false);
          this.after(UPDATE_BUSY_RETRY_MS, () => resolve(true));
          this.stops.push(() => resolve(false));
        });
        if (!waited) return;
      }
    }
  }

  // A failed update press: info for nothing newer, else a failure toast
  // for "Update" with the refusal sentence and the code as its reference.
  showUpdateFailure(error: unknown): void {
    const r = updateRefusal(error, this.state.update.status);
    if (r.info) this.showInfo(r.text);
    else this.showFailure(TEXT.updateCard.update, error, r.text);
  }

  private showCheckNotice(n: ReturnType<typeof checkNotice>): void {
    if (!n) return;
    if (n.kind === "info") this.showInfo(n.message, n.title);
    else this.pushToast({ kind: "error", title: n.title, message: n.message, reference: n.reference, sticky: false });
  }

  // ---- projects -----------------------------------------------------------

  private checking: Promise<void> | null = null;
  private checkQueue: string[] = [];

  // Folder checks run one after another; a folder already known is not
  // checked again unless `fresh`.
  checkFolders(folders: readonly string[], fresh = false): Promise<void> {
    for (const f of folders) {
      if (!fresh && this.state.folders[f]?.check) continue;
      if (!this.checkQueue.includes(f)) this.checkQueue.push(f);
    }
    if (this.checking) return this.checking;
    // Nothing to check: a run that ends before it is kept would stand as
    // the running one for good, and no later check would ever start.
    if (!this.checkQueue.length) return Promise.resolve();
    const run = (async () => {
      while (this.checkQueue.length && !this.disposed) {
        const folder = this.checkQueue.shift()!;
        const known = this.state.folders[folder];
        let card: ProjectCardAnswer | null = known?.card ?? null;
        try {
          card = readProjectCard(await this.sync.invoke("read_project_card", { folderPath: folder }));
        } catch {
          // The row keeps the folder's own name.
        }
        let check: FolderState["check"];
        try {
          check = readFolderCheck(await this.sync.invoke("scan_folder", { folderPath: folder, reuseOpenScan: known === undefined }));
        } catch (e) {
          check = { failed: errorText(e) };
        }
        this.set({ folders: { ...this.state.folders, [folder]: { check, card } } });
      }
      this.checking = null;
    })();
    this.checking = run;
    return run;
  }

  async quit(): Promise<void> {
    try {
      await this.sync.invoke("quit_app");
    } catch (e) {
      this.showFailure(TEXT.updateRequired.quit, e);
    }
  }

  // A web page outside, in the person's browser; a failure is a toast.
  openExternal(url: string): Promise<void> {
    return this.sync.invoke("open_external_link", { url }).then(
      () => {},
      (e: unknown) => this.showFailure(TEXT.failure.openPage, e),
    );
  }

  // A turn counts as running when the question itself fails.
  private async turnRunning(): Promise<boolean> {
    try {
      return (await this.sync.invoke("turn_running")) !== false;
    } catch {
      return true;
    }
  }

  // The required update: check first unless an update is ready; a running
  // turn is asked about unless `stopTurn` says the person already agreed.
  async installRequiredUpdate(stopTurn: boolean): Promise<"turn_running" | "nothing_newer" | "handed_off"> {
    const ready = (s: UpdateStatus | null) => s !== null && (s.phase === "available" || s.restartRequired);
    if (!ready(this.state.update.status) && !ready(await this.checkUpdate("required", true))) return "nothing_newer";
    if (!stopTurn && (await this.turnRunning())) return "turn_running";
    await this.installUpdate("required");
    return "handed_off";
  }

  requiredUpdateFetch(): Promise<RequiredFetch> {
    return this.sync.invoke("required_update_fetch").then(readRequiredFetch);
  }

  async quitApp(stopTurn: boolean): Promise<"turn_running" | "quitting"> {
    if (!stopTurn && (await this.turnRunning())) return "turn_running";
    await this.quit();
    return "quitting";
  }

  // ---- the chat between the dock and the window ------------------------------

  private readonly dockAskListeners = new Set<(ask: DockAsk) => void>();

  // The chat screens take the context, the turn and the run of each ask.
  onDockAsk(listener: (ask: DockAsk) => void): () => void {
    this.dockAskListeners.add(listener);
    return () => this.dockAskListeners.delete(listener);
  }

  // Takes the carry of the host chat, then the waiting asks, in order: each
  // draft is appended, each chat with `show` opened, the rest handed on.
  async takeDockAsks(hostChatId: string | null): Promise<DockAsk[]> {
    if (hostChatId) await this.takeCarry(hostChatId);
    let asks: DockAsk[];
    try {
      asks = readDockAsks(await this.sync.invoke("take_dock_asks"));
    } catch {
      return [];
    }
    for (const ask of asks) {
      if (ask.draft) appendArrivedDraft(ask.sessionId, ask.draft);
      if (ask.show) this.selectChat(ask.sessionId);
      for (const l of this.dockAskListeners) l(ask);
      // The asked turn goes now; how it ends shows in its chat.
      if (ask.turn) void this.turns.send(ask.sessionId, ask.turn.message, ask.turn.attachments, [], ask.turn.turnKind ? { turnKind: ask.turn.turnKind } : {}).catch(() => {});
    }
    return asks;
  }

  private async takeCarry(chatId: string): Promise<void> {
    try {
      const carry = readCarry(await this.sync.invoke("take_chat_carry", { chatId }));
      if (carry) unpackCarry(carry);
    } catch {
      // Nothing was carried.
    }
  }

  // "desktop:chat_host_changed": the side that receives the editor's chat
  // takes its carry, reads the chats again and selects it; the screens
  // follow `chatHost`. A payload of another shape is dropped.
  async chatHostChanged(payload: unknown): Promise<void> {
    const to = typeof payload === "object" && payload !== null ? (payload as { chatHost?: unknown }).chatHost : null;
    if (to !== "dock" && to !== "window") return;
    const receives = (to === "dock") === (this.state.hostMode === "editor-dock");
    const chatId = this.hostChatId;
    // The carry is unpacked before the chat shows here: a composer drawn
    // first would read no draft and then write its empty box over the one
    // carried in.
    if (receives && chatId) await this.takeCarry(chatId);
    if (this.disposed) return;
    this.set({ chatHost: to });
    if (!receives || !chatId) return;
    await this.readChats().catch(() => {});
    if (!this.disposed && this.hostChatId) this.selectChat(LOCAL_SESSION_ID_PREFIX + this.hostChatId);
    for (const l of this.chatArrivedListeners) l(LOCAL_SESSION_ID_PREFIX + chatId);
  }

  private readonly chatArrivedListeners = new Set<(sessionId: string) => void>();

  // The editor's chat arrived in this page.
  onChatArrived(listener: (sessionId: string) => void): () => void {
    this.chatArrivedListeners.add(listener);
    return () => this.chatArrivedListeners.delete(listener);
  }

  // The chat the editor hosts and which side shows it now.
  get editorChat(): { chatId: string | null; host: "dock" | "window" | null } {
    return { chatId: this.hostChatId, host: this.state.chatHost };
  }

  // Moves the editor's chat; on failure this page takes its carry back.
  async moveChat(to: "window" | "dock", chatId: string, gameSessionIds: readonly string[], selections: Record<string, unknown>): Promise<boolean> {
    // The receiving side rereads the chats whose carried turn is running.
    const running = new Set<string>(this.state.conversation.sendingSessionIds);
    const carry = packCarry(this.state.activeSessionId, gameSessionIds, selections, running);
    try {
      await this.sync.invoke("set_chat_carry", { chatId, carry });
      await this.sync.invoke(to === "window" ? "move_chat_to_window" : "move_chat_to_dock");
      return true;
    } catch (e) {
      await this.takeCarry(chatId);
      this.showFailure(TEXT.failure.movingChat, e);
      return false;
    }
  }

  // ---- window questions ---------------------------------------------------

  // A refused answer is a failure toast named for the button pressed; the
  // window stays as it is.
  async answerClose(choice: "quit" | "cancel" | "keep", dontAsk: boolean): Promise<void> {
    const q = this.state.closeQuestion;
    this.set({ closeQuestion: null });
    try {
      await this.sync.invoke("answer_close_during_turn", { choice, dontAsk: choice === "cancel" ? false : dontAsk });
    } catch (e) {
      this.showFailure(closeAnswerLabel(choice, q), e);
    }
  }
}
