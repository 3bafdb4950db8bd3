// The queue of one chat as the chat screen uses it: what was typed while a
// turn ran waits here and leaves one message per turn once the chat is
// free; a failed turn pauses it; a message "sent now" during a turn either
// joins the running turn (text only, within the turn's cap, not on the
// hosted models) or is marked to go first when the turn ends. A message
// taken off the queue is in flight until its send settles: nothing else
// leaves before, so two messages never race for one turn.
import { useEffect, useLayoutEffect, useRef, useSyncExternalStore } from "react";
import type { QueuedMessage } from "../../shell/chatStorage";
import { TEXT } from "../../text/text";
import { SEND_INTO_TURN_MAX_UTF8_BYTES, utf8Bytes } from "./limits";
import { JOINING_GRACE_MS, MessageQueues, deliveredJoining, outgoing, type Outgoing, type Paused, type Queue } from "./queue";

let shared: MessageQueues | null = null;
// The queues of every chat of this page, read from storage once.
export const pageQueues = (): MessageQueues => (shared ??= new MessageQueues());

// Whether a queued message may go into the running turn.
export function canJoinTurn(m: { text: string; attachments: readonly unknown[]; assets: readonly unknown[] }, hosted: boolean): boolean {
  return !hosted && m.attachments.length === 0 && m.assets.length === 0 && utf8Bytes(m.text.trim()) <= SEND_INTO_TURN_MAX_UTF8_BYTES;
}

// The queue's header: what it waits for.
export function queueHeader(n: number, w: { paused: Paused; agents: number; holder: string | null }): string {
  const C = TEXT.director.composer;
  if (w.paused === "stopped") return C.pausedStop;
  if (w.paused === "failed") return C.pausedFailed;
  if (w.holder !== null) return C.queuedOther(n, w.holder);
  if (w.agents > 0) return TEXT.chatTools.queuedAgents(n, w.agents);
  return C.queued(n);
}

export type QueueDeps = {
  // A turn runs here, or the chat is otherwise held (a parked send).
  running: boolean;
  busy: boolean;
  hosted: boolean;
  failureCode: string | null;
  messages: readonly { id: string; content: string }[] | undefined;
  // Sends a queued message; false when it cannot go. `settled` is called
  // once the send is over, however it ended.
  send: (m: Outgoing, settled: () => void) => boolean;
  sendIntoTurn: (id: string, text: string) => Promise<unknown>;
  // "Send now" while the chat is held without a turn of its own.
  stopBlocking: () => void;
  onJoinRefused: (e: unknown) => void;
};

export type MessageQueue = {
  queue: Queue;
  add: (m: Outgoing) => void;
  // Takes a message back out of the queue (for the box).
  takeBack: (id: string) => QueuedMessage | null;
  move: (id: string, by: -1 | 1) => void;
  moveTo: (id: string, index: number) => void;
  resume: () => void;
  pauseOnStop: () => void;
  sendNow: (id: string) => void;
  // A new text into the running turn; false when it cannot join.
  joinText: (text: string) => boolean;
  // Ctrl+Enter in an empty box: the first queued message that may join.
  joinFirst: () => void;
};

export function useMessageQueue(sessionId: string, deps: QueueDeps, queues: MessageQueues = pageQueues()): MessageQueue {
  useSyncExternalStore(
    (l) => queues.subscribe(l),
    () => queues.stamp(),
  );
  const queue = queues.get(sessionId);
  useEffect(() => queues.attach(sessionId), [queues, sessionId]);
  // The latest inputs, for the timers and presses that act after render.
  const d = useRef(deps);
  useLayoutEffect(() => {
    d.current = deps;
  });

  const dispatch = (m: QueuedMessage) => {
    queues.setInFlight(sessionId, true);
    let over = false;
    const settled = () => {
      if (over) return;
      over = true;
      queues.setInFlight(sessionId, false);
    };
    if (!d.current.send(outgoing(m), settled)) {
      settled();
      queues.restore(sessionId, m);
    }
  };

  // One message per turn while the chat is free; a failure that changed
  // since the queue last looked pauses it instead.
  const seenFailure = useRef(deps.failureCode);
  useEffect(() => {
    if (deps.busy) return;
    if (deps.failureCode !== seenFailure.current) {
      seenFailure.current = deps.failureCode;
      if (deps.failureCode && deps.failureCode !== "local_director_cancelled") {
        queues.pause(sessionId, "failed");
        return;
      }
    }
    const q = queues.get(sessionId);
    if (q.paused || q.inFlight || !q.messages.length || q.joining.length) return;
    // Sent from a timer, not from the effect itself.
    const h = setTimeout(() => {
      const now = queues.get(sessionId);
      if (now.inFlight || now.joining.length) return;
      const next = queues.take(sessionId);
      if (next) dispatch(next);
    }, 0);
    return () => clearTimeout(h);
  });

  // Joining messages the transcript shows as taken leave for good; once the
  // turn has been over for the grace time, the rest come back to the front.
  const joining = queue.joining;
  useEffect(() => {
    const taken = deliveredJoining(deps.messages ?? [], joining);
    if (taken.length) queues.delivered(sessionId, taken);
  }, [queues, sessionId, deps.messages, joining]);
  const waitingJoins = joining.length > 0;
  useEffect(() => {
    if (deps.running || !waitingJoins) return;
    const h = setTimeout(() => queues.unjoin(sessionId), JOINING_GRACE_MS);
    return () => clearTimeout(h);
  }, [queues, sessionId, deps.running, waitingJoins]);

  const join = (from: { id: string } | { text: string }) => {
    const j = queues.join(sessionId, from);
    if (j)
      void d.current.sendIntoTurn(j.id, j.message.text).catch((e: unknown) => {
        queues.unjoin(sessionId, [j.id]);
        d.current.onJoinRefused(e);
      });
  };

  return {
    queue,
    add: (m) => queues.add(sessionId, m),
    takeBack: (id) => queues.remove(sessionId, id),
    move: (id, by) => queues.move(sessionId, id, by),
    moveTo: (id, index) => queues.moveTo(sessionId, id, index),
    resume: () => queues.resume(sessionId),
    pauseOnStop: () => {
      if (queues.get(sessionId).messages.length) queues.pause(sessionId, "stopped");
    },
    sendNow: (id) => {
      const m = queues.get(sessionId).messages.find((x) => x.id === id);
      if (!m) return;
      const { running, busy, hosted } = d.current;
      if (running) {
        if (canJoinTurn(m.message, hosted)) join({ id });
        else queues.markSendNow(sessionId, id);
        return;
      }
      if (busy) {
        queues.markSendNow(sessionId, id);
        d.current.stopBlocking();
        return;
      }
      if (queues.get(sessionId).inFlight) {
        queues.markSendNow(sessionId, id);
        return;
      }
      const taken = queues.take(sessionId, id);
      if (taken) dispatch(taken);
    },
    joinText: (text) => {
      if (!canJoinTurn({ text, attachments: [], assets: [] }, d.current.hosted)) return false;
      join({ text });
      return true;
    },
    joinFirst: () => {
      const m = queues.get(sessionId).messages.find((x) => canJoinTurn(x.message, d.current.hosted));
      if (m) join({ id: m.id });
    },
  };
}
