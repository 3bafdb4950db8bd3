// One chat's helper agents on screen: which agent's pane is open, Stop per
// agent (an agent still running 20 s after Stop could not be stopped), the
// dismissed background tasks and the tasks bar's list.
import { useEffect, useMemo, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import { errorText } from "../../ipc/errors";
import type { DirectorTurns } from "../../controller/turns";
import { NO_MARKS, type AgentMarks } from "../../ipc/contracts/liveTurn";
import { AGENT_STOP_UNANSWERED_MS, agentState, backgroundTasks, findAgent, nextTaskChange } from "./agents";
import type { AgentsView } from "./AgentRows";
import type { ThreadItem } from "./threadItems";

const NO_STOPS: ReadonlySet<string> = new Set();

export function useAgents({
  turns,
  sessionId,
  items,
  live,
  now,
  marks,
  onFailure,
  report,
}: {
  turns: Pick<DirectorTurns, "stopSubagent">;
  sessionId: string;
  items: readonly ThreadItem[];
  live: boolean;
  now: number;
  marks: AgentMarks | undefined;
  onFailure: (text: string) => void;
  report: (metadata: { action: string; code: string }) => void;
}) {
  const [openId, setOpenId] = useState<string | null>(null);
  const [stopping, setStopping] = useState<ReadonlySet<string>>(NO_STOPS);
  const [failure, setFailure] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(NO_STOPS);
  // The tasks bar's own clock: a task leaves the 30 s window on time even
  // when no turn ticks the chat's clock.
  const [tick, setTick] = useState(now);
  const at = Math.max(now, tick);
  const latest = useRef(items);
  useEffect(() => {
    latest.current = items;
  });
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const set = timers.current;
    return () => set.forEach(clearTimeout);
  }, []);

  const tasks = useMemo(() => backgroundTasks(items, { live, now: at, dismissed }), [items, live, at, dismissed]);
  const next = nextTaskChange(tasks, at);
  useEffect(() => {
    if (next === null) return;
    const h = setTimeout(() => setTick(Date.now()), Math.max(0, next - Date.now()) + 1);
    return () => clearTimeout(h);
  }, [next]);

  const running = (callId: string) => {
    const g = findAgent(latest.current, callId)?.group;
    return !!g && (agentState(g) === "running" || agentState(g) === "waiting");
  };
  const unstop = (callId: string) =>
    setStopping((s) => {
      const n = new Set(s);
      n.delete(callId);
      return n;
    });
  const stop = (callId: string) => {
    if (stopping.has(callId)) return;
    setFailure(null);
    setStopping((s) => new Set(s).add(callId));
    const h = setTimeout(() => {
      timers.current.delete(h);
      unstop(callId);
      if (!running(callId)) return;
      const text = TEXT.liveTurn.pane.notStopped;
      setFailure(text);
      onFailure(text);
      report({ action: "stop_agent", code: "agent_stop_unanswered" });
    }, AGENT_STOP_UNANSWERED_MS);
    timers.current.add(h);
    turns.stopSubagent(sessionId, callId).catch((e: unknown) => {
      clearTimeout(h);
      timers.current.delete(h);
      unstop(callId);
      const text = errorText(e);
      setFailure(text);
      onFailure(text);
    });
  };

  const opened = openId ? findAgent(items, openId) : null;
  const view: AgentsView = useMemo(
    () => ({
      live,
      now,
      marks: marks ?? NO_MARKS,
      stopping,
      open: (callId: string) => {
        setFailure(null);
        setOpenId(callId);
      },
    }),
    [live, now, marks, stopping],
  );
  return {
    view,
    opened,
    failure,
    tasks,
    stop,
    close: () => setOpenId(null),
    dismiss: (callId: string) => setDismissed((d) => new Set(d).add(callId)),
  };
}
