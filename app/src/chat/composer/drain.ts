// The queues of chats whose screen is not open: a turn can end in a chat
// the user left, and what was queued there goes on as it would on screen.
// Whichever chat page is open drains them, one message per turn, by the
// same rules as the open chat's queue: a failure that changed since the
// queue last looked pauses it, a paused queue waits for Resume, joining
// messages the turn did not take come back to the front after the grace
// time. A send that does not go puts its message back at the front and
// pauses the queue, so nothing typed is lost.
import { useEffect } from "react";
import type { DesktopLocalController } from "../../shell/controller";
import { SendParkedError, SendRetryingError, SendStoppedBeforeTurnError, type ConversationState, type DirectorTurns } from "../../controller/turns";
import { classifyLocalDirectorFailure } from "../records/failures";
import { deliveredJoining, JOINING_GRACE_MS, outgoing, type MessageQueues } from "./queue";
import { pageQueues } from "./useMessageQueue";
import { realTimers, type Timers } from "../../shell/timers";

type Turns = Pick<DirectorTurns, "send" | "turnModeOf">;

export class QueueDrain {
  // The failure each queue last looked at, by session.
  private readonly seen = new Map<string, string | null>();
  private readonly grace = new Map<string, unknown>();
  private due: unknown = null;
  private disposed = false;

  constructor(
    private readonly turns: Turns,
    private readonly queues: MessageQueues,
    private readonly timers: Timers,
    private readonly conversation: () => ConversationState,
  ) {}

  // Looks again soon; many changes in a row make one look.
  poke(): void {
    if (this.disposed || this.due !== null) return;
    this.due = this.timers.set(() => {
      this.due = null;
      this.check();
    }, 0);
  }

  check(): void {
    if (this.disposed) return;
    const c = this.conversation();
    for (const sessionId of this.queues.sessions()) {
      if (this.queues.isOpen(sessionId)) {
        this.seen.delete(sessionId);
        continue;
      }
      const running = c.sendingSessionIds.includes(sessionId) || c.liveElsewhere[sessionId] !== undefined;
      const busy = running || c.parkedSends[sessionId] !== undefined;
      this.joining(sessionId, c, running);
      const failure = c.turnFailures[sessionId]?.code ?? null;
      if (!this.seen.has(sessionId)) this.seen.set(sessionId, failure);
      if (busy) continue;
      if (this.seen.get(sessionId) !== failure) {
        this.seen.set(sessionId, failure);
        if (failure && failure !== "local_director_cancelled") {
          this.queues.pause(sessionId, "failed");
          continue;
        }
      }
      const q = this.queues.get(sessionId);
      if (q.paused || q.inFlight || q.joining.length || !q.messages.length) continue;
      const next = this.queues.take(sessionId);
      if (next) this.dispatch(sessionId, next);
    }
  }

  // Joining messages the chat's transcript shows as taken leave; the rest
  // come back to the front once the turn has been over for the grace time.
  private joining(sessionId: string, c: ConversationState, running: boolean): void {
    const q = this.queues.get(sessionId);
    const taken = deliveredJoining(c.messages[sessionId] ?? [], q.joining);
    if (taken.length) this.queues.delivered(sessionId, taken);
    const waiting = this.queues.get(sessionId).joining.length > 0;
    const timer = this.grace.get(sessionId);
    if (running || !waiting) {
      if (timer !== undefined) this.timers.clear(timer);
      this.grace.delete(sessionId);
      return;
    }
    if (timer !== undefined) return;
    this.grace.set(
      sessionId,
      this.timers.set(() => {
        this.grace.delete(sessionId);
        if (this.disposed || this.queues.isOpen(sessionId)) return;
        this.queues.unjoin(sessionId);
        this.poke();
      }, JOINING_GRACE_MS),
    );
  }

  private dispatch(sessionId: string, m: Parameters<MessageQueues["restore"]>[1]): void {
    this.queues.setInFlight(sessionId, true);
    const o = outgoing(m);
    const back = (why: "stopped" | "failed") => {
      this.queues.restore(sessionId, m);
      if (why === "stopped") this.queues.pause(sessionId, "stopped");
    };
    this.turns
      .send(
        sessionId,
        o.text,
        o.attachments.map((a) => a.path),
        o.assets.map((a) => a.reference),
        { turnKind: this.turns.turnModeOf(sessionId) === "ask" ? "ask" : undefined },
      )
      .then(
        () => {},
        (e: unknown) => {
          // A parked send is held by the controller; a retry resends itself.
          if (e instanceof SendParkedError || e instanceof SendRetryingError) return;
          if (e instanceof SendStoppedBeforeTurnError) return back("stopped");
          const cls = classifyLocalDirectorFailure(e);
          if (!cls.durableUserMessage && !cls.cancelled) back("failed");
        },
      )
      .finally(() => {
        this.queues.setInFlight(sessionId, false);
        this.poke();
      });
  }

  // Chats deleted: their queues and what the drain remembers of them go.
  forget(sessionIds: readonly string[]): void {
    for (const s of sessionIds) {
      this.queues.drop(s);
      this.seen.delete(s);
      const t = this.grace.get(s);
      if (t !== undefined) this.timers.clear(t);
      this.grace.delete(s);
    }
  }

  dispose(): void {
    this.disposed = true;
    if (this.due !== null) this.timers.clear(this.due);
    for (const t of this.grace.values()) this.timers.clear(t);
    this.grace.clear();
  }
}

// Mounted once by the chat screen's frame: drains the queues of the chats
// not open while any chat page is.
export function useQueueDrain(controller: DesktopLocalController, queues: MessageQueues = pageQueues()): void {
  useEffect(() => {
    const drain = new QueueDrain(controller.turns, queues, realTimers, () => controller.getState().conversation);
    const stopState = controller.subscribe(() => drain.poke());
    const stopQueues = queues.subscribe(() => drain.poke());
    const stopForget = controller.turns.onChatsForgotten((ids) => drain.forget(ids));
    drain.poke();
    return () => {
      stopForget();
      stopState();
      stopQueues();
      drain.dispose();
    };
  }, [controller, queues]);
}
