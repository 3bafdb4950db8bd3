// The director-turn half of the command client: sending with its poll loop,
// cancelling, answering. Every operation of a chat is bound to the chat from
// the moment its id is asked for, so a Stop or an answer finds it even while
// the id is still being minted.
import type { LocalSync } from "../ipc/localSync";
import { CommandError } from "../ipc/errors";
import { readCancelAnswer, readOperationId, normalizeTurnResult, type TurnResult } from "../ipc/contracts/turn";
import type { Timers } from "../shell/timers";

export const FIRST_POLL_MS = 350;
export const POLL_MS = 1200;
export const MIN_READ_SPACING_MS = 300;

export type SendArgs = {
  chatId: string;
  message: string;
  attachments: string[];
  assetReferences: unknown[];
  gameDevNotes: boolean;
  buildTips: boolean;
  turnKind?: "ask" | "go" | "video";
  conceptSheetPressed?: boolean;
  compactFirst?: boolean;
  launch?: unknown;
  shown?: string;
};

// How the client reads a chat while a turn runs: the first read whole,
// later ones only the messages after the last user message.
export type TurnReader = { full(chatId: string): Promise<void>; turn(chatId: string): Promise<void> };

type Binding = { op: Promise<string>; id: string | null };

// A loop of reads, spaced `first` then `every` ms; `wake` brings the next
// read forward, never sooner than MIN_READ_SPACING_MS after the last began.
export class ReadLoop {
  private handle: unknown = null;
  private due = 0;
  // The loop's start counts as a read: an early event still waits 300 ms.
  private lastStart: number;
  private running: Promise<void> = Promise.resolve();
  private stopped = false;
  private reads = 0;

  constructor(
    private readonly timers: Timers,
    private readonly read: (n: number) => Promise<void>,
    private readonly every: number,
    first: number,
  ) {
    this.lastStart = timers.now();
    this.arm(first);
  }

  private arm(ms: number): void {
    if (this.stopped) return;
    if (this.handle !== null) this.timers.clear(this.handle);
    this.due = this.timers.now() + ms;
    this.handle = this.timers.set(() => {
      this.handle = null;
      this.fire();
    }, ms);
  }

  private fire(): void {
    if (this.stopped) return;
    this.lastStart = this.timers.now();
    const n = this.reads++;
    this.running = this.read(n)
      .catch(() => {})
      .then(() => this.arm(this.every));
  }

  wake(): void {
    if (this.stopped || this.handle === null) return;
    const at = Math.max(this.timers.now(), this.lastStart + MIN_READ_SPACING_MS);
    if (at < this.due) this.arm(at - this.timers.now());
  }

  // Stops the loop; resolves when its last read is done.
  stop(): Promise<void> {
    this.stopped = true;
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = null;
    return this.running;
  }
}

export class TurnClient {
  private readonly bindings = new Map<string, Binding>();
  private readonly loops = new Map<string, ReadLoop>();
  private readonly ending = new Set<string>();
  private readonly streamedChats = new Set<string>();
  pendingChatId: string | null = null;

  constructor(
    private readonly sync: LocalSync,
    private readonly timers: Timers,
    private readonly reader: TurnReader,
    private readonly onPollErrors: (operationId: string, count: number) => void = () => {},
  ) {}

  boundOperation(chatId: string): string | null {
    return this.bindings.get(chatId)?.id ?? null;
  }

  isBound(chatId: string): boolean {
    return this.bindings.has(chatId);
  }

  isEnding(chatId: string): boolean {
    return this.ending.has(chatId);
  }

  // True when the chat's turn streamed output since the mark was cleared.
  streamed(chatId: string): boolean {
    return this.streamedChats.has(chatId);
  }

  // "desktop:turn_streamed" for this chat: wake its loop, mark it streamed.
  noteStreamed(chatId: string): boolean {
    const loop = this.loops.get(chatId);
    if (!loop) return false;
    this.streamedChats.add(chatId);
    loop.wake();
    return true;
  }

  async send(args: SendArgs): Promise<TurnResult> {
    const { chatId } = args;
    const binding: Binding = { op: this.sync.mintOperationId().then(readOperationId), id: null };
    this.bindings.set(chatId, binding);
    let operationId: string;
    try {
      operationId = await binding.op;
      binding.id = operationId;
    } catch (e) {
      if (this.bindings.get(chatId) === binding) this.bindings.delete(chatId);
      throw e;
    }
    this.streamedChats.delete(chatId);
    this.pendingChatId = chatId;
    let errors = 0;
    const loop = new ReadLoop(
      this.timers,
      async (n) => {
        if (this.bindings.get(chatId) !== binding) return;
        try {
          await (n === 0 ? this.reader.full(chatId) : this.reader.turn(chatId));
        } catch {
          errors++;
          this.onPollErrors(operationId, errors);
        }
      },
      POLL_MS,
      FIRST_POLL_MS,
    );
    this.loops.set(chatId, loop);
    const payload: Record<string, unknown> = {
      chatId,
      message: args.message,
      operationId,
      gameDevNotes: args.gameDevNotes,
      buildTips: args.buildTips,
    };
    if (args.attachments.length) payload.attachments = args.attachments;
    if (args.assetReferences.length) payload.assetReferences = args.assetReferences;
    for (const k of ["turnKind", "conceptSheetPressed", "compactFirst", "launch", "shown"] as const) if (args[k] !== undefined && args[k] !== null) payload[k] = args[k];
    let outcome: { ok: true; value: unknown } | { ok: false; error: unknown };
    try {
      outcome = { ok: true, value: await this.sync.invoke("send_director_message", payload as never) };
    } catch (error) {
      outcome = { ok: false, error };
    }
    if (this.loops.get(chatId) === loop) this.loops.delete(chatId);
    await loop.stop();
    if (this.pendingChatId === chatId) this.pendingChatId = null;
    await this.reader.full(chatId).catch(() => {});
    if (this.bindings.get(chatId) === binding) this.bindings.delete(chatId);
    if (!outcome.ok) throw outcome.error;
    return normalizeTurnResult(outcome.value);
  }

  // Null when the turn was just ending and nothing was left to cancel.
  async cancel(chatId: string): Promise<"cancelled" | "completed" | null> {
    const binding = this.bindings.get(chatId);
    if (!binding) {
      if (this.ending.has(chatId)) return null;
      throw new CommandError("cancel_director_turn", "director_cancel_operation_unbound");
    }
    const operationId = await binding.op;
    this.ending.add(chatId);
    try {
      return readCancelAnswer(await this.sync.invoke("cancel_director_turn", { chatId, operationId }), operationId);
    } finally {
      this.ending.delete(chatId);
    }
  }

  async answer(chatId: string, answers: Record<string, string>, requestId: string | number | null): Promise<void> {
    const binding = this.bindings.get(chatId);
    if (!binding) throw new CommandError("answer_director_ask", "local_desktop_ask_operation_missing");
    const operationId = await binding.op;
    await this.sync.invoke("answer_director_ask", { operationId, answers, requestId });
  }

  // A turn the page did not start: reads every POLL_MS (woken by the
  // event) while `goOn` says it still runs; then holds the ending for the
  // last read.
  follow(chatId: string, goOn: () => boolean): Promise<void> {
    return new Promise((resolve) => {
      const loop = new ReadLoop(
        this.timers,
        async () => {
          await this.reader.turn(chatId).catch(() => {});
          if (!goOn()) {
            if (this.loops.get(chatId) === loop) this.loops.delete(chatId);
            void loop.stop();
            this.ending.add(chatId);
            await this.reader.full(chatId).catch(() => {});
            this.ending.delete(chatId);
            resolve();
          }
        },
        POLL_MS,
        POLL_MS,
      );
      this.loops.set(chatId, loop);
    });
  }

  stopAll(): void {
    for (const loop of this.loops.values()) void loop.stop();
    this.loops.clear();
  }
}
